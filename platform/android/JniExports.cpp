// What the host activity's class calls into: library load, the two callbacks and the
// engine view's surface, frame, lifecycle and input calls, exported under the JNI name of
// the host class set at build time.
#include <jni.h>

#include <memory>

#include "AppDelegate.h"
#include "EngineView.h"
#include "HostCallbacks.h"
#include "JniHostBridge.h"
#include "core/Director.h"
#include "core/Log.h"

#define TAVO_JNI_NAME2(cls, method) Java_##cls##_##method
#define TAVO_JNI_NAME(cls, method) TAVO_JNI_NAME2(cls, method)

namespace {

std::unique_ptr<JniHostBridge> g_bridge;

// The host may call from its own thread: the hook runs in the engine's next frame.
void onEngineThread(void (*hook)()) {
    if (engine::Director* director = engine::Director::peekInstance())
        director->performInMainThread(hook);
    else
        hook();
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) return JNI_ERR;
    engine::log("native library loaded; host class %s", TAVO_HOST_CLASS);
    // Here the loader of the host's classes is at hand; threads the engine starts lack it.
    g_bridge = JniHostBridge::forClass(vm, env, TAVO_HOST_CLASS);
    HostBridge::set(g_bridge.get());
    // The application object exists from here on; the view launches it with its surface.
    AppDelegate::onLibraryLoaded();
    return JNI_VERSION_1_6;
}

JNIEXPORT void JNICALL JNI_OnUnload(JavaVM*, void*) {
    HostBridge::set(nullptr);
    g_bridge.reset();
}

JNIEXPORT void JNICALL TAVO_JNI_NAME(TAVO_JNI_CLASS, nativeSplashFinishCallback)(JNIEnv*, jclass) {
    onEngineThread(&HostCallbacks::splashFinished);
}

JNIEXPORT void JNICALL TAVO_JNI_NAME(TAVO_JNI_CLASS, nativeOnResumeCallback)(JNIEnv*, jclass) {
    onEngineThread(&HostCallbacks::resumed);
}

// The engine view calls these on its GL thread, which is the engine's main thread.
JNIEXPORT void JNICALL TAVO_JNI_NAME(TAVO_JNI_CLASS, nativeSurfaceCreated)(JNIEnv* env, jclass, jint width,
                                                                           jint height, jstring writable) {
    EngineView::surfaceCreated(width, height, writable ? JniHostBridge::toUtf8(env, writable) : std::string());
}

JNIEXPORT void JNICALL TAVO_JNI_NAME(TAVO_JNI_CLASS, nativeSurfaceChanged)(JNIEnv*, jclass, jint width, jint height) {
    EngineView::surfaceChanged(width, height);
}

JNIEXPORT void JNICALL TAVO_JNI_NAME(TAVO_JNI_CLASS, nativeDrawFrame)(JNIEnv*, jclass, jlong frameTimeNanos) {
    EngineView::drawFrame(frameTimeNanos);
}

JNIEXPORT void JNICALL TAVO_JNI_NAME(TAVO_JNI_CLASS, nativeOnPause)(JNIEnv*, jclass) { EngineView::paused(); }

JNIEXPORT void JNICALL TAVO_JNI_NAME(TAVO_JNI_CLASS, nativeOnResume)(JNIEnv*, jclass) { EngineView::resumed(); }

JNIEXPORT void JNICALL TAVO_JNI_NAME(TAVO_JNI_CLASS, nativeTouch)(JNIEnv*, jclass, jint phase, jint id, jfloat x,
                                                                  jfloat y) {
    EngineView::touch(phase, id, x, y);
}

JNIEXPORT void JNICALL TAVO_JNI_NAME(TAVO_JNI_CLASS, nativeBackKey)(JNIEnv*, jclass) { EngineView::backKey(); }

// For a crash report: the last session's journal, "" when there is none.
JNIEXPORT jstring JNICALL TAVO_JNI_NAME(TAVO_JNI_CLASS, nativeLastJournalPath)(JNIEnv* env, jclass) {
    return env->NewStringUTF(EngineView::lastJournalPath().c_str());
}

}  // extern "C"
