/*
 * Routes debug messages to the Android log, to stderr or to a callback chosen at build time.
 */
#include <cstdio>

#ifndef VP_DEBUG_MESSAGE_CALLBACK
#if defined(ANDROID) || defined(__ANDROID__)
#include <android/log.h>
#define VP_DEBUG_MESSAGE_CALLBACK(MSG) __android_log_print(ANDROID_LOG_ERROR, "Profiles ERROR", "%s", MSG)
#else
#define VP_DEBUG_MESSAGE_CALLBACK(MSG) std::fprintf(stderr, "%s\n", MSG)
#endif
#else
// With the macro predefined as a function name, this declares that function, which the program
// must then define.
void VP_DEBUG_MESSAGE_CALLBACK(const char*);
#endif

#define VP_DEBUG_MSG(MSG) do { VP_DEBUG_MESSAGE_CALLBACK(MSG); } while (0)
// The size passed is 1023, so longer messages are cut to 1022 characters plus the terminator.
#define VP_DEBUG_MSGF(MSGFMT, ...) do { char msg[1024]; std::snprintf(msg, sizeof(msg) - 1, (MSGFMT), __VA_ARGS__); VP_DEBUG_MESSAGE_CALLBACK(msg); } while (0)
#define VP_DEBUG_COND_MSG(COND, MSG) do { if (COND) VP_DEBUG_MSG(MSG); } while (0)
#define VP_DEBUG_COND_MSGF(COND, MSGFMT, ...) do { if (COND) VP_DEBUG_MSGF(MSGFMT, __VA_ARGS__); } while (0)
