"""Writes the bursts of an X storm as xdotool scripts: random clicks in and around the window and
random key presses, the instrument's own keys and many others.

usage: x_storm_events.py SEED EVENTS WINDOW MENU_HEIGHT BURST_SIZE OUTPUT_PREFIX
"""
import random
import sys

seed, events, window, menu_height, burst, prefix = sys.argv[1:7]
rng = random.Random(int(seed))
events, menu_height, burst = int(events), int(menu_height), int(burst)

PLAYED = "z x d c f v b h n j m k comma period semicolon slash bracketright Ucircumflex " \
         "q 2 w 3 e r 5 t 6 y 7 u i 9 o 0 p space Left Right Up Down".split()
# Never ctrl+q: that one quits.
OTHERS = "a g l s 1 4 8 Z X shift+x Return Escape Tab shift+Tab BackSpace Delete F1 F10 Home " \
         "Page_Down Insert Menu alt+e alt+f alt+x ctrl+c ctrl+z ctrl+x super+x Alt_L Shift_L " \
         "Control_L Caps_Lock Ecircumflex udiaeresis U1F3B9 U3042 U00DB".split()


def point():
    """A point of the content area, now and then just outside it or on the menu bar."""
    if rng.random() < 0.2:
        return rng.randint(-20, 1070), rng.randint(-menu_height - 20, 520)
    if rng.random() < 0.3:  # the piano strip, with its overlapping keys
        return rng.randint(0, 1049), rng.randint(417, 499)
    return rng.randint(0, 1049), rng.randint(0, 499)


def event():
    """One click or key press, as (command, argument)."""
    roll = rng.random()
    if roll < 0.35:
        x, y = point()
        return "click", f"{x} {y + menu_height}"
    if roll < 0.85:
        return "key", rng.choice(PLAYED)
    return "key", rng.choice(OTHERS)


def script(count):
    """xdotool's clicks take a few milliseconds each; keys in a row go in one command, which sends
    them back to back."""
    lines, keys = [], []
    for command, argument in (event() for _ in range(count)):
        if command == "key":
            keys.append(argument)
            continue
        if keys:
            lines.append("key --delay 0 " + " ".join(keys))
            keys = []
        lines += [f"mousemove --window {window} -- {argument}", "mousedown 1", "mouseup 1"]
    if keys:
        lines.append("key --delay 0 " + " ".join(keys))
    return "\n".join(lines) + "\n"


for number, start in enumerate(range(0, events, burst)):
    with open(f"{prefix}{number:04d}.xdo", "w") as output:
        output.write(script(min(burst, events - start)))
