// PulseAudio's client library, opened on first use (see shared_library.h): by ZUMORI's own
// PulseAudio stream and by the sinks' listing, never before the window shows.
#include "sound/shared_library.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

// Every PulseAudio function ZUMORI calls, as PulseAudio's headers declare it: its return type, its
// name, its parameters and the arguments that pass them on.
#define ZUMORI_PULSE_FUNCTIONS(FUNCTION) \
  FUNCTION(int, pa_context_connect, (pa_context *c, const char *server, pa_context_flags_t flags, const pa_spawn_api *api), (c, server, flags, api)) \
  FUNCTION(void, pa_context_disconnect, (pa_context *c), (c)) \
  FUNCTION(int, pa_context_errno, (const pa_context *c), (c)) \
  FUNCTION(pa_operation*, pa_context_get_sink_info_list, (pa_context *c, pa_sink_info_cb_t cb, void *userdata), (c, cb, userdata)) \
  FUNCTION(pa_context_state_t, pa_context_get_state, (const pa_context *c), (c)) \
  FUNCTION(pa_operation*, pa_context_move_sink_input_by_name, (pa_context *c, uint32_t idx, const char *sink_name, pa_context_success_cb_t cb, void* userdata), (c, idx, sink_name, cb, userdata)) \
  FUNCTION(pa_context *, pa_context_new, (pa_mainloop_api *mainloop, const char *name), (mainloop, name)) \
  FUNCTION(pa_context *, pa_context_new_with_proplist, (pa_mainloop_api *mainloop, const char *name, const pa_proplist *proplist), (mainloop, name, proplist)) \
  FUNCTION(pa_time_event*, pa_context_rttime_new, (const pa_context *c, pa_usec_t usec, pa_time_event_cb_t cb, void *userdata), (c, usec, cb, userdata)) \
  FUNCTION(void, pa_context_set_state_callback, (pa_context *c, pa_context_notify_cb_t cb, void *userdata), (c, cb, userdata)) \
  FUNCTION(void, pa_context_set_subscribe_callback, (pa_context *c, pa_context_subscribe_cb_t cb, void *userdata), (c, cb, userdata)) \
  FUNCTION(pa_operation*, pa_context_subscribe, (pa_context *c, pa_subscription_mask_t m, pa_context_success_cb_t cb, void *userdata), (c, m, cb, userdata)) \
  FUNCTION(void, pa_context_unref, (pa_context *c), (c)) \
  FUNCTION(int, pa_mainloop_dispatch, (pa_mainloop *m), (m)) \
  FUNCTION(void, pa_mainloop_free, (pa_mainloop* m), (m)) \
  FUNCTION(pa_mainloop_api*, pa_mainloop_get_api, (pa_mainloop*m), (m)) \
  FUNCTION(pa_mainloop *, pa_mainloop_new, (void), ()) \
  FUNCTION(int, pa_mainloop_poll, (pa_mainloop *m), (m)) \
  FUNCTION(int, pa_mainloop_prepare, (pa_mainloop *m, int timeout), (m, timeout)) \
  FUNCTION(void, pa_operation_unref, (pa_operation *o), (o)) \
  FUNCTION(void, pa_proplist_free, (pa_proplist* p), (p)) \
  FUNCTION(pa_proplist*, pa_proplist_new, (void), ()) \
  FUNCTION(int, pa_proplist_sets, (pa_proplist *p, const char *key, const char *value), (p, key, value)) \
  FUNCTION(pa_usec_t, pa_rtclock_now, (void), ()) \
  FUNCTION(int, pa_stream_begin_write, (pa_stream *p, void **data, size_t *nbytes), (p, data, nbytes)) \
  FUNCTION(int, pa_stream_cancel_write, (pa_stream *p), (p)) \
  FUNCTION(int, pa_stream_connect_playback, (pa_stream *s, const char *dev, const pa_buffer_attr *attr, pa_stream_flags_t flags, const pa_cvolume *volume, pa_stream *sync_stream), (s, dev, attr, flags, volume, sync_stream)) \
  FUNCTION(pa_operation*, pa_stream_cork, (pa_stream *s, int b, pa_stream_success_cb_t cb, void *userdata), (s, b, cb, userdata)) \
  FUNCTION(int, pa_stream_disconnect, (pa_stream *s), (s)) \
  FUNCTION(pa_operation*, pa_stream_flush, (pa_stream *s, pa_stream_success_cb_t cb, void *userdata), (s, cb, userdata)) \
  FUNCTION(const pa_buffer_attr*, pa_stream_get_buffer_attr, (pa_stream *s), (s)) \
  FUNCTION(uint32_t, pa_stream_get_index, (const pa_stream *s), (s)) \
  FUNCTION(pa_stream_state_t, pa_stream_get_state, (const pa_stream *p), (p)) \
  FUNCTION(pa_stream*, pa_stream_new, (pa_context *c, const char *name, const pa_sample_spec *ss, const pa_channel_map *map), (c, name, ss, map)) \
  FUNCTION(void, pa_stream_set_state_callback, (pa_stream *s, pa_stream_notify_cb_t cb, void *userdata), (s, cb, userdata)) \
  FUNCTION(void, pa_stream_set_underflow_callback, (pa_stream *p, pa_stream_notify_cb_t cb, void *userdata), (p, cb, userdata)) \
  FUNCTION(void, pa_stream_set_write_callback, (pa_stream *p, pa_stream_request_cb_t cb, void *userdata), (p, cb, userdata)) \
  FUNCTION(void, pa_stream_unref, (pa_stream *s), (s)) \
  FUNCTION(size_t, pa_stream_writable_size, (const pa_stream *p), (p)) \
  FUNCTION(int, pa_stream_write, (pa_stream *p, const void *data, size_t nbytes, pa_free_cb_t free_cb, int64_t offset, pa_seek_mode_t seek), (p, data, nbytes, free_cb, offset, seek)) \
  FUNCTION(void, pa_threaded_mainloop_free, (pa_threaded_mainloop* m), (m)) \
  FUNCTION(pa_mainloop_api*, pa_threaded_mainloop_get_api, (pa_threaded_mainloop*m), (m)) \
  FUNCTION(void, pa_threaded_mainloop_lock, (pa_threaded_mainloop *m), (m)) \
  FUNCTION(pa_threaded_mainloop *, pa_threaded_mainloop_new, (void), ()) \
  FUNCTION(void, pa_threaded_mainloop_signal, (pa_threaded_mainloop *m, int wait_for_accept), (m, wait_for_accept)) \
  FUNCTION(int, pa_threaded_mainloop_start, (pa_threaded_mainloop *m), (m)) \
  FUNCTION(void, pa_threaded_mainloop_stop, (pa_threaded_mainloop *m), (m)) \
  FUNCTION(void, pa_threaded_mainloop_unlock, (pa_threaded_mainloop *m), (m)) \
  FUNCTION(void, pa_threaded_mainloop_wait, (pa_threaded_mainloop *m), (m))

namespace {

// The table of PulseAudio entry points, with its members drawn from the list above instead of
// written by hand. The same list is expanded again in lookUpAll and in the extern "C" block, so a
// function added to or removed from the list changes in all three places together. The unnamed
// namespace makes this a type of this file alone, so functionsOf<Functions> cannot be confused
// with the same template used on another file's struct of that name.
struct Functions {
  // Each entry hands the macro four arguments. The parameter list and the argument list are in
  // parentheses of their own, so their commas do not split them: pa_stream_cork arrives as
  // pa_operation*, the name, (pa_stream *s, int b, ...) and (s, b, cb, userdata). A function
  // without parameters still needs both, as (void) and ().
  ZUMORI_PULSE_FUNCTIONS(ZUMORI_LIBRARY_POINTER)
};

// Handed to functionsOf as the step that fills the table, so its signature has to stay one that
// functionsOf accepts.
void lookUpAll(SharedLibrary& library, Functions& functions) {
  // The list's entries mention neither library nor functions, so the expansion can reach them only
  // by these parameter names: rename one here and the macro has to follow.
  ZUMORI_PULSE_FUNCTIONS(ZUMORI_LIBRARY_LOOK_UP)
}

// The way to the table for the definitions below; the unnamed namespace keeps it from other files.
// The name asked for is the versioned one that an installed runtime library carries, since plain
// libpulse.so usually comes only with the development package.
const Functions& functions() { return functionsOf<Functions>("libpulse.so.0", lookUpAll); }

}  // namespace

// The definitions the rest of ZUMORI links to, each passing the call on to the library's own.
extern "C" {

// Defined with C linkage under PulseAudio's own names, these satisfy the declarations in its
// headers, so code such as PulseAudioStream calls pa_stream_write as if it were linked to the
// library directly. Return type and parameters must agree with the header, or the compiler rejects
// the definition as conflicting. A PulseAudio function that is called somewhere but absent from
// the list gets no definition here, and in a program not linked to libpulse that shows as an
// undefined symbol at link time.
ZUMORI_PULSE_FUNCTIONS(ZUMORI_LIBRARY_FORWARD)

}  // extern "C"
