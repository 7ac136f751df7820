/*
 * Turns a host request into a call of an instance method on the host activity. A request builds a
 * Call on the stack, which finds the thread's env, the activity and the method in that order; the
 * request then makes the JNI call and asks finish() whether it threw. Requests with a result use
 * the HostBridge base version when either step fails, and the others are dropped after a log line.
 * Text crosses as UTF-16 through newJavaString and toUtf8, with conversion done here. The class is
 * kept as a global reference for the bridge's lifetime.
 */
#include "JniHostBridge.h"

#include "core/Log.h"

namespace {

// The range of `cp` picks the length: U+20AC is at least 0x800 and becomes the three bytes E2 82
// AC. Surrogates and values above 0x10FFFF are not checked here, so the caller must replace them
// first, as toUtf8 does.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// One code point from `s` at `i` (advanced); U+FFFD for a malformed sequence.
uint32_t decodeUtf8(const std::string& s, size_t& i) {
    const uint32_t bad = 0xFFFD;
    unsigned char c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) return c;
    int extra;
    // `min` is the smallest code point that needs this many bytes. It catches overlong forms: C0
    // 80 decodes to 0, which is below 0x80.
    uint32_t cp, min;
    if ((c & 0xE0) == 0xC0) {
        extra = 1, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3, cp = c & 0x07, min = 0x10000;
    } else {
        // A stray continuation byte or F8 to FF: one byte is used up and decoding goes on at the
        // next.
        return bad;
    }
    for (int k = 0; k < extra; ++k) {
        // The byte that breaks the sequence is not consumed, so it is decoded on its own next: C3
        // 41 gives U+FFFD and then "A".
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return bad;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    // The sequence is complete but its value is not allowed: overlong, past the last code point,
    // or a surrogate such as ED A0 80. It is consumed whole and gives one U+FFFD.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return bad;
    return cp;
}

// The NDK's header takes JNIEnv**, the JDK's void**.
jint attachThread(JavaVM* vm, JNIEnv** env) {
#if defined(__ANDROID__)
    return vm->AttachCurrentThread(env, nullptr);
#else
    return vm->AttachCurrentThread(reinterpret_cast<void**>(env), nullptr);
#endif
}

}  // namespace

// The env of this thread (attached for the call when it was not), the activity and the
// method; everything it made is released when it goes.
class JniHostBridge::Call {
public:
    // Stops at the first step that fails, leaving the later members null, so ready() must be
    // checked before env(), activity() or method() is used.
    Call(JavaVM* vm, jclass cls, const char* name, const char* signature) : vm_(vm), name_(name) {
        if (!vm_ || !cls) {
            fail("no JVM or host class");
            return;
        }
        jint got = vm_->GetEnv(reinterpret_cast<void**>(&env_), JNI_VERSION_1_6);
        // A thread that already had an env keeps it afterwards; one attached here is marked so
        // that the destructor detaches it again.
        if (got == JNI_EDETACHED) {
            if (attachThread(vm_, &env_) != JNI_OK) {
                // Keeps fail() and the destructor away from an env that was not obtained.
                env_ = nullptr;
                fail("cannot attach the thread");
                return;
            }
            attached_ = true;
        } else if (got != JNI_OK) {
            env_ = nullptr;
            fail("no JNI environment");
            return;
        }
        // A failed lookup leaves a Java error pending, and few JNI functions may be called in that
        // state, so fail() clears it before anything else runs.
        jmethodID accessor = env_->GetStaticMethodID(cls, kAccessor, kAccessorSignature);
        if (!accessor) {
            fail("no activity accessor");
            return;
        }
        activity_ = env_->CallStaticObjectMethod(cls, accessor);
        // The exception is tested before the null check, so that a throwing accessor is logged as
        // such and not as a missing activity.
        if (env_->ExceptionCheck()) {
            fail("the activity accessor threw");
            return;
        }
        if (!activity_) {
            fail("no activity");
            return;
        }
        // Calling a method on an object of another class would abort the VM.
        if (!env_->IsInstanceOf(activity_, cls)) {
            fail("the activity accessor returned an object of another class");
            return;
        }
        method_ = env_->GetMethodID(cls, name, signature);
        if (!method_) fail("no such method");
    }
    ~Call() {
        if (env_) {
            // The local reference must go while the env is still valid for this thread, so
            // detaching comes last.
            clearException();
            if (activity_) env_->DeleteLocalRef(activity_);
        }
        if (attached_) vm_->DetachCurrentThread();
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    bool ready() const { return ok_; }
    JNIEnv* env() const { return env_; }
    jobject activity() const { return activity_; }
    jmethodID method() const { return method_; }
    // After the call: false (and the exception cleared) when it threw.
    bool finish() {
        // Uses env_ unchecked, so it may be called only once ready() was true.
        if (env_->ExceptionCheck()) {
            fail("the method threw");
            return false;
        }
        return true;
    }

private:
    void clearException() {
        if (env_->ExceptionCheck()) env_->ExceptionClear();
    }
    void fail(const char* why) {
        if (env_) clearException();
        engine::log("host call %s: %s, fallback used", name_, why);
        ok_ = false;
    }

    JavaVM* vm_;
    // Kept as a pointer and not copied; the callers pass string literals.
    const char* name_;
    JNIEnv* env_ = nullptr;
    bool attached_ = false;
    jobject activity_ = nullptr;
    jmethodID method_ = nullptr;
    bool ok_ = true;
};

// A reference from FindClass is local to its thread and native call, so a global one is needed for
// later calls from other threads. With a null class, Call fails at its first check and the
// fallbacks apply.
JniHostBridge::JniHostBridge(JavaVM* vm, JNIEnv* env, jclass hostClass)
    : vm_(vm), class_(hostClass ? static_cast<jclass>(env->NewGlobalRef(hostClass)) : nullptr) {}

std::unique_ptr<JniHostBridge> JniHostBridge::forClass(JavaVM* vm, JNIEnv* env, const char* classPath) {
    jclass cls = env->FindClass(classPath);
    if (!cls) {
        // FindClass reports a missing class with a pending Java error, which would disturb the
        // caller's next JNI calls.
        if (env->ExceptionCheck()) env->ExceptionClear();
        engine::log("host bridge: no class %s; host calls get their fallbacks", classPath);
        return nullptr;
    }
    auto bridge = std::make_unique<JniHostBridge>(vm, env, cls);
    // The bridge has taken its own global reference by now.
    env->DeleteLocalRef(cls);
    return bridge;
}

JniHostBridge::~JniHostBridge() {
    if (!class_) return;
    JNIEnv* env = nullptr;
    // At unload the JVM may be going; a thread without an env leaves the reference to it.
    if (vm_->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) == JNI_OK) env->DeleteGlobalRef(class_);
}

// Goes through UTF-16 because NewStringUTF expects modified UTF-8, which writes characters above
// U+FFFF differently. The result is a local reference the caller must release, or null with an
// error pending.
jstring JniHostBridge::newJavaString(JNIEnv* env, const std::string& utf8) {
    std::u16string units;
    // The byte count is an upper bound: even a four-byte sequence makes just two units.
    units.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        uint32_t cp = decodeUtf8(utf8, i);
        if (cp >= 0x10000) {
            // Splits the 20 bits left into two halves: U+1F600 becomes 0xF600, whose top ten bits
            // 0x3D and low ten bits 0x200 give D83D DE00.
            cp -= 0x10000;
            units += static_cast<char16_t>(0xD800 + (cp >> 10));
            units += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            units += static_cast<char16_t>(cp);
        }
    }
    return env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
}

// A null string gives an empty one. The units are copied into a buffer of our own, so there is
// nothing to release to the JVM.
std::string JniHostBridge::toUtf8(JNIEnv* env, jstring text) {
    if (!text) return std::string();
    jsize n = env->GetStringLength(text);
    std::u16string units(static_cast<size_t>(n), u'\0');
    env->GetStringRegion(text, 0, n, reinterpret_cast<jchar*>(&units[0]));
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t u = units[i];
        // Joins a high and a low surrogate, with ++i using up the second: D83D DE00 gives U+1F600
        // again. A high surrogate at the very end has no partner and falls to the next branch.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = 0xFFFD;  // a lone surrogate
        }
        appendUtf8(out, u);
    }
    return out;
}

// `args` must match the signature in number, order and type; null does for "()V". True means the
// Java method returned without throwing, not that the host did what was asked.
bool JniHostBridge::callVoid(const char* name, const char* signature, const jvalue* args) {
    Call call(vm_, class_, name, signature);
    if (!call.ready()) return false;
    call.env()->CallVoidMethodA(call.activity(), call.method(), args);
    return call.finish();
}

bool JniHostBridge::callWithString(const char* name, const std::string& text) {
    Call call(vm_, class_, name, "(Ljava/lang/String;)V");
    if (!call.ready()) return false;
    jvalue arg;
    arg.l = newJavaString(call.env(), text);
    if (!arg.l) return call.finish();  // out of memory: the pending error is cleared
    call.env()->CallVoidMethodA(call.activity(), call.method(), &arg);
    bool ok = call.finish();
    // Released after finish(), while the Call still holds the env; its destructor may detach the
    // thread.
    call.env()->DeleteLocalRef(arg.l);
    return ok;
}

void JniHostBridge::playSplashVideo() { callVoid("playSplashVideoJNI", "()V"); }

void JniHostBridge::stopMusic() { callVoid("stopMusicJni", "()V"); }

bool JniHostBridge::isWifiConnected() {
    Call call(vm_, class_, "isWifiConnectedJNI", "()Z");
    // The qualified name calls the base version directly; an unqualified call would come back to
    // this override and recurse.
    if (!call.ready()) return HostBridge::isWifiConnected();
    jboolean on = call.env()->CallBooleanMethodA(call.activity(), call.method(), nullptr);
    // `on` means something only when the call did not throw, so finish() is asked first.
    return call.finish() ? on == JNI_TRUE : HostBridge::isWifiConnected();
}

bool JniHostBridge::isNetworkConnected() {
    Call call(vm_, class_, "isNetWorkConnectedJNI", "()Z");
    if (!call.ready()) return HostBridge::isNetworkConnected();
    jboolean on = call.env()->CallBooleanMethodA(call.activity(), call.method(), nullptr);
    return call.finish() ? on == JNI_TRUE : HostBridge::isNetworkConnected();
}

int JniHostBridge::getVersionCode() {
    Call call(vm_, class_, "getVersionCodeJni", "()I");
    if (!call.ready()) return HostBridge::getVersionCode();
    jint code = call.env()->CallIntMethodA(call.activity(), call.method(), nullptr);
    return call.finish() ? static_cast<int>(code) : HostBridge::getVersionCode();
}

std::string JniHostBridge::getPackageID() {
    Call call(vm_, class_, "getPackageID", "()Ljava/lang/String;");
    if (!call.ready()) return HostBridge::getPackageID();
    jobject text = call.env()->CallObjectMethodA(call.activity(), call.method(), nullptr);
    if (!call.finish()) return HostBridge::getPackageID();
    // A null returned by Java becomes an empty string, not the fallback; the fallback is for calls
    // that failed.
    std::string out = toUtf8(call.env(), static_cast<jstring>(text));
    if (text) call.env()->DeleteLocalRef(text);
    return out;
}

void JniHostBridge::showWebView(const std::string& url) { callWithString("showWebViewJNI", url); }

void JniHostBridge::moveWebView(const std::string& url) { callWithString("moveWebView", url); }

void JniHostBridge::moveYoutube(const std::string& link) { callWithString("moveYoutubeJni", link); }

// True says that the activity took the call without an exception, not that a store page opened.
bool JniHostBridge::moveAppStore(const std::string& package) { return callWithString("moveAppStoreJNI", package); }

void JniHostBridge::initBanner(int value) {
    // jvalue is a union: the member set must be the one the signature names, `i` for "(I)V".
    jvalue arg;
    arg.i = value;
    callVoid("initBannerJNI", "(I)V", &arg);
}

void JniHostBridge::initInterstitial(int value) {
    jvalue arg;
    arg.i = value;
    callVoid("initInterstitialJNI", "(I)V", &arg);
}

void JniHostBridge::forceUpdateApp() { callVoid("forceUpdateAppJNI", "()V"); }
