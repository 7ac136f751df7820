#pragma once
// The host bridge on Android: every call goes to the host activity's class through JNI.
// The activity comes from the class's static accessor; the method is looked up by name and
// signature on the same class. A missing method, a missing activity or a Java exception
// is cleared and answered with the fallback; nothing is retried.
#include <jni.h>

#include <memory>
#include <string>

#include "HostBridge.h"

class JniHostBridge : public HostBridge {
public:
    static constexpr const char* kAccessor = "cppCall_logsth";
    static constexpr const char* kAccessorSignature = "()Ljava/lang/Object;";

    // Keeps a global reference to `hostClass`; `env` is the calling thread's.
    JniHostBridge(JavaVM* vm, JNIEnv* env, jclass hostClass);
    // The class by its path ("org/tavo/host/TavoActivity"); null (and a log line) when
    // the class cannot be found.
    static std::unique_ptr<JniHostBridge> forClass(JavaVM* vm, JNIEnv* env, const char* classPath);
    ~JniHostBridge() override;
    JniHostBridge(const JniHostBridge&) = delete;
    JniHostBridge& operator=(const JniHostBridge&) = delete;

    void playSplashVideo() override;
    void stopMusic() override;
    bool isWifiConnected() override;
    bool isNetworkConnected() override;
    int getVersionCode() override;
    std::string getPackageID() override;
    void showWebView(const std::string& url) override;
    void moveWebView(const std::string& url) override;
    void moveYoutube(const std::string& link) override;
    bool moveAppStore(const std::string& package) override;
    void initBanner(int value) override;
    void initInterstitial(int value) override;
    void forceUpdateApp() override;

    // UTF-8 to a Java string; invalid bytes become U+FFFD rather than reaching the JVM.
    static jstring newJavaString(JNIEnv* env, const std::string& utf8);
    static std::string toUtf8(JNIEnv* env, jstring text);

private:
    class Call;
    bool callVoid(const char* name, const char* signature, const jvalue* args = nullptr);
    bool callWithString(const char* name, const std::string& text);

    JavaVM* vm_;
    jclass class_;
};
