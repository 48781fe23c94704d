// FluidSynth's library, opened on first use (see shared_library.h).
#include "sound/shared_library.h"

#include <fluidsynth.h>

#include <cstdarg>
#include <cstdio>

// Every FluidSynth function ZUMORI calls but its variadic log, as FluidSynth's header declares it:
// its return type, its name, its parameters and the arguments that pass them on.
#define ZUMORI_FLUID_FUNCTIONS(FUNCTION) \
  FUNCTION(void, delete_fluid_mod, (fluid_mod_t *mod), (mod)) \
  FUNCTION(void, delete_fluid_preset, (fluid_preset_t *preset), (preset)) \
  FUNCTION(void, delete_fluid_sample, (fluid_sample_t *sample), (sample)) \
  FUNCTION(int, delete_fluid_sfont, (fluid_sfont_t *sfont), (sfont)) \
  FUNCTION(void, delete_fluid_sfloader, (fluid_sfloader_t *loader), (loader)) \
  FUNCTION(void, fluid_mod_set_amount, (fluid_mod_t *mod, double amount), (mod, amount)) \
  FUNCTION(void, fluid_mod_set_dest, (fluid_mod_t *mod, int dst), (mod, dst)) \
  FUNCTION(void, fluid_mod_set_source1, (fluid_mod_t *mod, int src, int flags), (mod, src, flags)) \
  FUNCTION(void, fluid_mod_set_source2, (fluid_mod_t *mod, int src, int flags), (mod, src, flags)) \
  FUNCTION(void *, fluid_preset_get_data, (fluid_preset_t *preset), (preset)) \
  FUNCTION(int, fluid_preset_set_data, (fluid_preset_t *preset, void *data), (preset, data)) \
  FUNCTION(int, fluid_sample_set_loop, (fluid_sample_t *sample, unsigned int loop_start, unsigned int loop_end), (sample, loop_start, loop_end)) \
  FUNCTION(int, fluid_sample_set_name, (fluid_sample_t *sample, const char *name), (sample, name)) \
  FUNCTION(int, fluid_sample_set_pitch, (fluid_sample_t *sample, int root_key, int fine_tune), (sample, root_key, fine_tune)) \
  FUNCTION(int, fluid_sample_set_sound_data, (fluid_sample_t *sample, short *data, char *data24, unsigned int nbframes, unsigned int sample_rate, short copy_data), (sample, data, data24, nbframes, sample_rate, copy_data)) \
  FUNCTION(void *, fluid_sfont_get_data, (fluid_sfont_t *sfont), (sfont)) \
  FUNCTION(int, fluid_sfont_set_data, (fluid_sfont_t *sfont, void *data), (sfont, data)) \
  FUNCTION(void, fluid_synth_add_sfloader, (fluid_synth_t *synth, fluid_sfloader_t *loader), (synth, loader)) \
  FUNCTION(fluid_voice_t *, fluid_synth_alloc_voice, (fluid_synth_t *synth, fluid_sample_t *sample, int channum, int key, int vel), (synth, sample, channum, key, vel)) \
  FUNCTION(void, fluid_synth_start_voice, (fluid_synth_t *synth, fluid_voice_t *voice), (synth, voice)) \
  FUNCTION(void, fluid_voice_add_mod, (fluid_voice_t *voice, fluid_mod_t *mod, int mode), (voice, mod, mode)) \
  FUNCTION(void, fluid_voice_gen_incr, (fluid_voice_t *voice, int gen, float val), (voice, gen, val)) \
  FUNCTION(void, fluid_voice_gen_set, (fluid_voice_t *voice, int gen, float val), (voice, gen, val)) \
  FUNCTION(unsigned int, fluid_voice_get_id, (const fluid_voice_t *voice), (voice)) \
  FUNCTION(int, fluid_voice_is_playing, (const fluid_voice_t *voice), (voice)) \
  FUNCTION(fluid_mod_t *, new_fluid_mod, (void), ()) \
  FUNCTION(fluid_preset_t *, new_fluid_preset, (fluid_sfont_t *parent_sfont, fluid_preset_get_name_t get_name, fluid_preset_get_banknum_t get_bank, fluid_preset_get_num_t get_num, fluid_preset_noteon_t noteon, fluid_preset_free_t free), (parent_sfont, get_name, get_bank, get_num, noteon, free)) \
  FUNCTION(fluid_sample_t *, new_fluid_sample, (void), ()) \
  FUNCTION(fluid_sfloader_t *, new_fluid_sfloader, (fluid_sfloader_load_t load, fluid_sfloader_free_t free), (load, free)) \
  FUNCTION(fluid_sfont_t *, new_fluid_sfont, (fluid_sfont_get_name_t get_name, fluid_sfont_get_preset_t get_preset, fluid_sfont_iteration_start_t iter_start, fluid_sfont_iteration_next_t iter_next, fluid_sfont_free_t free), (get_name, get_preset, iter_start, iter_next, free)) \
  FUNCTION(void, delete_fluid_audio_driver, (fluid_audio_driver_t *driver), (driver)) \
  FUNCTION(void, delete_fluid_player, (fluid_player_t *player), (player)) \
  FUNCTION(void, delete_fluid_settings, (fluid_settings_t *settings), (settings)) \
  FUNCTION(void, delete_fluid_synth, (fluid_synth_t *synth), (synth)) \
  FUNCTION(int, fluid_midi_event_get_channel, (const fluid_midi_event_t *evt), (evt)) \
  FUNCTION(int, fluid_midi_event_get_key, (const fluid_midi_event_t *evt), (evt)) \
  FUNCTION(int, fluid_midi_event_get_pitch, (const fluid_midi_event_t *evt), (evt)) \
  FUNCTION(int, fluid_midi_event_get_type, (const fluid_midi_event_t *evt), (evt)) \
  FUNCTION(int, fluid_midi_event_get_velocity, (const fluid_midi_event_t *evt), (evt)) \
  FUNCTION(int, fluid_midi_event_set_channel, (fluid_midi_event_t *evt, int chan), (evt, chan)) \
  FUNCTION(int, fluid_player_add_mem, (fluid_player_t *player, const void *buffer, size_t len), (player, buffer, len)) \
  FUNCTION(int, fluid_player_get_current_tick, (fluid_player_t *player), (player)) \
  FUNCTION(int, fluid_player_get_status, (fluid_player_t *player), (player)) \
  FUNCTION(int, fluid_player_play, (fluid_player_t *player), (player)) \
  FUNCTION(int, fluid_player_set_loop, (fluid_player_t *player, int loop), (player, loop)) \
  FUNCTION(int, fluid_player_set_playback_callback, (fluid_player_t *player, handle_midi_event_func_t handler, void *handler_data), (player, handler, handler_data)) \
  FUNCTION(int, fluid_player_set_tempo, (fluid_player_t *player, int tempo_type, double tempo), (player, tempo_type, tempo)) \
  FUNCTION(int, fluid_player_stop, (fluid_player_t *player), (player)) \
  FUNCTION(int, fluid_preset_get_banknum, (fluid_preset_t *preset), (preset)) \
  FUNCTION(const char *, fluid_preset_get_name, (fluid_preset_t *preset), (preset)) \
  FUNCTION(int, fluid_preset_get_num, (fluid_preset_t *preset), (preset)) \
  FUNCTION(fluid_log_function_t, fluid_set_log_function, (int level, fluid_log_function_t fun, void *data), (level, fun, data)) \
  FUNCTION(int, fluid_settings_getint, (fluid_settings_t *settings, const char *name, int *val), (settings, name, val)) \
  FUNCTION(int, fluid_settings_getstr_default, (fluid_settings_t *settings, const char *name, char **def), (settings, name, def)) \
  FUNCTION(int, fluid_settings_setint, (fluid_settings_t *settings, const char *name, int val), (settings, name, val)) \
  FUNCTION(int, fluid_settings_setnum, (fluid_settings_t *settings, const char *name, double val), (settings, name, val)) \
  FUNCTION(int, fluid_settings_setstr, (fluid_settings_t *settings, const char *name, const char *str), (settings, name, str)) \
  FUNCTION(fluid_preset_t *, fluid_sfont_get_preset, (fluid_sfont_t *sfont, int bank, int prenum), (sfont, bank, prenum)) \
  FUNCTION(fluid_preset_t *, fluid_sfont_iteration_next, (fluid_sfont_t *sfont), (sfont)) \
  FUNCTION(void, fluid_sfont_iteration_start, (fluid_sfont_t *sfont), (sfont)) \
  FUNCTION(int, fluid_synth_add_sfont, (fluid_synth_t *synth, fluid_sfont_t *sfont), (synth, sfont)) \
  FUNCTION(int, fluid_synth_all_sounds_off, (fluid_synth_t *synth, int chan), (synth, chan)) \
  FUNCTION(int, fluid_synth_cc, (fluid_synth_t *synth, int chan, int ctrl, int val), (synth, chan, ctrl, val)) \
  FUNCTION(int, fluid_synth_get_active_voice_count, (fluid_synth_t *synth), (synth)) \
  FUNCTION(fluid_preset_t *, fluid_synth_get_channel_preset, (fluid_synth_t *synth, int chan), (synth, chan)) \
  FUNCTION(fluid_settings_t *, fluid_synth_get_settings, (fluid_synth_t *synth), (synth)) \
  FUNCTION(fluid_sfont_t *, fluid_synth_get_sfont_by_id, (fluid_synth_t *synth, int id), (synth, id)) \
  FUNCTION(int, fluid_synth_handle_midi_event, (void *data, fluid_midi_event_t *event), (data, event)) \
  FUNCTION(int, fluid_synth_noteoff, (fluid_synth_t *synth, int chan, int key), (synth, chan, key)) \
  FUNCTION(int, fluid_synth_noteon, (fluid_synth_t *synth, int chan, int key, int vel), (synth, chan, key, vel)) \
  FUNCTION(int, fluid_synth_pitch_bend, (fluid_synth_t *synth, int chan, int val), (synth, chan, val)) \
  FUNCTION(int, fluid_synth_process, (fluid_synth_t *synth, int len, int nfx, float *fx[], int nout, float *out[]), (synth, len, nfx, fx, nout, out)) \
  FUNCTION(int, fluid_synth_program_select, (fluid_synth_t *synth, int chan, int sfont_id, int bank_num, int preset_num), (synth, chan, sfont_id, bank_num, preset_num)) \
  FUNCTION(int, fluid_synth_program_change, (fluid_synth_t *synth, int chan, int program), (synth, chan, program)) \
  FUNCTION(int, fluid_synth_remove_sfont, (fluid_synth_t *synth, fluid_sfont_t *sfont), (synth, sfont)) \
  FUNCTION(int, fluid_synth_sfcount, (fluid_synth_t *synth), (synth)) \
  FUNCTION(int, fluid_synth_sfload, (fluid_synth_t *synth, const char *filename, int reset_presets), (synth, filename, reset_presets)) \
  FUNCTION(int, fluid_synth_sfunload, (fluid_synth_t *synth, int id, int reset_presets), (synth, id, reset_presets)) \
  FUNCTION(int, fluid_synth_system_reset, (fluid_synth_t *synth), (synth)) \
  FUNCTION(int, fluid_synth_unset_program, (fluid_synth_t *synth, int chan), (synth, chan)) \
  FUNCTION(fluid_audio_driver_t *, new_fluid_audio_driver2, (fluid_settings_t *settings, fluid_audio_func_t func, void *data), (settings, func, data)) \
  FUNCTION(fluid_player_t *, new_fluid_player, (fluid_synth_t *synth), (synth)) \
  FUNCTION(fluid_settings_t *, new_fluid_settings, (void), ()) \
  FUNCTION(fluid_synth_t *, new_fluid_synth, (fluid_settings_t *settings), (settings))

namespace {

// The library's own functions, looked up once, when it opens.
struct Functions {
  // The same list is expanded three times: here, in lookUpAll() and in the extern "C" block below.
  // A row added to the list or taken from it therefore changes all three together, and a function
  // cannot end up forwarded without also being looked up. fluid_log has no row, because a variable
  // argument list cannot be written as parameters and the arguments that pass them on. Its member,
  // its lookup and its definition are written by hand, and a change to one has to be matched in
  // the other two.
  ZUMORI_FLUID_FUNCTIONS(ZUMORI_LIBRARY_POINTER)
  decltype(&::fluid_log) fluid_log = nullptr;
};

// Fills the table from the opened library. It is handed to functionsOf() as a callback rather than
// called directly, so its parameters have to stay a SharedLibrary and the same Functions type that
// functionsOf() is instantiated with. Nothing here reports a result: whatever a lookup finds is
// left in the table's members.
void lookUpAll(SharedLibrary& library, Functions& functions) {
  // Goes through the same rows as the struct, so each member declared from the list gets its
  // lookup here, whatever the list's length or order.
  ZUMORI_FLUID_FUNCTIONS(ZUMORI_LIBRARY_LOOK_UP)
  library.lookUp("fluid_log", functions.fluid_log);
}

// The one way to the table: a forwarded call asks for it here instead of keeping a pointer of its
// own, and the const reference keeps callers from changing an entry. The 3 in the file name is the
// library's binary interface number. The pointer types come from the fluidsynth.h this is compiled
// with, so header and number have to move together: with a library of another number, a call could
// pass arguments its function does not expect, and neither compiler nor linker would notice.
const Functions& functions() { return functionsOf<Functions>("libfluidsynth.so.3", lookUpAll); }

}  // namespace

// The definitions the rest of ZUMORI links to, each passing the call on to the library's own.
extern "C" {

// C linkage gives these definitions the plain names fluidsynth.h declares, so
// fluid_set_log_function() in FluidLog::install(), for instance, links to the one made here. A
// row's last two parts must agree in order: fluid_synth_noteon takes (synth, chan, key, vel) and
// passes on (synth, chan, key, vel). Were chan and key swapped in one of them, it would still
// compile, both being int, and key 60 on channel 0 would become key 0 on channel 60. Functions
// without parameters need (void) in one part and () in the other, since void is no argument to
// pass on.
ZUMORI_FLUID_FUNCTIONS(ZUMORI_LIBRARY_FORWARD)

int fluid_log(int level, const char* fmt, ...) {
  // Holds 1023 characters and the closing zero. It lives on the caller's stack, so threads that
  // log at the same moment do not share it.
  char message[1024];
  va_list arguments;
  // Has to name the last parameter before the dots, so the list begins with the first value meant
  // for fmt; level is not part of it.
  va_start(arguments, fmt);
  // C has no way to hand the dots themselves to another variadic function, so the text is made
  // here first. The size bounds the writing: a message of 1500 characters keeps its first 1023,
  // still ends in a zero and is passed on shortened, as the length returned is not looked at.
  std::vsnprintf(message, sizeof message, fmt, arguments);
  // Must come before the function returns, and the list cannot be read again after vsnprintf() has
  // gone through it.
  va_end(arguments);
  // The finished text goes as an argument, not as the format, because it may hold percent signs of
  // its own. From "%d%% done" and 50 comes "50% done"; used as a format, that would have its "% d"
  // read as a conversion with no value behind it. The level is passed on unchanged, since
  // FluidSynth picks the log function by it: after FluidLog::install() that is route(), which
  // treats errors and warnings differently.
  return functions().fluid_log(level, "%s", message);
}

}  // extern "C"
