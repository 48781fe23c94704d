/*
 * Plays the window from the computer keyboard. The first character of the key's text is looked up
 * among the piano keys, then space, then the arrows; piano keys go through trigger(), while the
 * others act on the controls directly.
 */
#include "play/keyboard.h"

#include "platform/controls.h"
#include "platform/note_player.h"
#include "play/pads.h"
#include "play/trigger.h"
#include "settings/musical_state.h"

#include <QSlider>

#include <algorithm>

// Empty text gives 0, which matches no entry in the key tables. A surrogate pair is joined into
// one code point; otherwise the first unit is taken alone, so "zx" gives z.
char32_t keyCode(QStringView text) {
  if (text.isEmpty()) {
    return 0;
  }
  if (text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate()) {
    return QChar::surrogateToUcs4(text[0], text[1]);
  }
  return text[0].unicode();
}

bool windowKeyDown(QWidget& window, QStringView text) {
  const char32_t code = keyCode(text);
  if (const auto* key = std::ranges::find(kKeyboardKeys, code, &KeyboardKey::code); key != kKeyboardKeys.end()) {
    trigger(window, {.baseNote = key->baseNote,
                     .restore = Restore::CentreGroup,
                     .highlight = &padNamed(key->pad),
                     .noteOff = key->stopsFirst == StopsFirst::Yes ? NoteOff::Send : NoteOff::Skip});
  } else if (code == kSpaceKey) {
    restoreCentreGroup(window);
    control<NotePlayer>(window, "NotePlayer1").playNote(musicalState().LastPitch, 0);
  } else if (const auto* arrow = std::ranges::find(kArrowKeys, code, &ArrowKey::code); arrow != kArrowKeys.end()) {
    // The slider raises its own value-changed event, whose handler sets the state; past either
    // end the slider keeps its value and nothing changes.
    auto& slider = control<QSlider>(window, arrow->slider);
    slider.setValue(slider.value() + arrow->step);
  }
  // True for every key, including one that matched nothing.
  return true;
}
