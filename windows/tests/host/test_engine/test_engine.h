#pragma once
// What tests can ask the test engine beyond the engine interface.
//
// The test engine draws a plain child window and reports a frame from a timer. Set before an
// engine is created, these environment variables steer it:
//   QUELMOR_TEST_ENGINE_FAIL=view           the view controller cannot be created
//   QUELMOR_TEST_ENGINE_REPORT=FILE         at its first frame the engine writes what it saw
//                                           (window, DPI, arguments, plug-ins) to FILE
//   QUELMOR_TEST_ENGINE_CLOSE_AFTER_FRAME=1 the window is closed after the first frame
// The engine consumes the top-level message kConsumedMessage with the result kConsumedResult.

#include "platform/engine/quelmor_engine.h"

#if defined(QUELMOR_ENGINE_IMPLEMENTATION)
#define QUELMOR_TEST_ENGINE_EXPORT __declspec(dllexport)
#else
#define QUELMOR_TEST_ENGINE_EXPORT __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum { kQuelmorTestEngineConsumedMessage = 0x8000 + 0x51, kQuelmorTestEngineConsumedResult = 4242 };

QUELMOR_TEST_ENGINE_EXPORT QuelmorEngineRef QuelmorTestEngineLatest(void);
QUELMOR_TEST_ENGINE_EXPORT int QuelmorTestEngineRegisteredPluginCount(QuelmorEngineRef engine);
QUELMOR_TEST_ENGINE_EXPORT const char* QuelmorTestEngineRegisteredPlugin(QuelmorEngineRef engine,
                                                                         int index);
QUELMOR_TEST_ENGINE_EXPORT int QuelmorTestEngineFrameCount(QuelmorEngineRef engine);
QUELMOR_TEST_ENGINE_EXPORT int QuelmorTestEngineFontReloads(QuelmorEngineRef engine);
QUELMOR_TEST_ENGINE_EXPORT int QuelmorTestEngineLiveEngines(void);

#ifdef __cplusplus
}  // extern "C"
#endif
