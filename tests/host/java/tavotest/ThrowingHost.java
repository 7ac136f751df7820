package tavotest;

// A host whose every method throws; counts how often each was entered.
public class ThrowingHost {
    private static final ThrowingHost instance = new ThrowingHost();
    private static final StringBuilder entered = new StringBuilder();

    public static Object cppCall_logsth() { return instance; }

    public static synchronized String takeEntered() {
        String all = entered.toString();
        entered.setLength(0);
        return all;
    }

    private static synchronized RuntimeException fail(String name) {
        entered.append(name).append('\n');
        return new IllegalStateException(name + " failed");
    }

    public void playSplashVideoJNI() { throw fail("playSplashVideoJNI"); }
    public void stopMusicJni() { throw fail("stopMusicJni"); }
    public boolean isWifiConnectedJNI() { throw fail("isWifiConnectedJNI"); }
    public boolean isNetWorkConnectedJNI() { throw fail("isNetWorkConnectedJNI"); }
    public int getVersionCodeJni() { throw fail("getVersionCodeJni"); }
    public String getPackageID() { throw fail("getPackageID"); }
    public void showWebViewJNI(String url) { throw fail("showWebViewJNI"); }
    public void moveWebView(String url) { throw fail("moveWebView"); }
    public void moveYoutubeJni(String link) { throw fail("moveYoutubeJni"); }
    public void moveAppStoreJNI(String pkg) { throw fail("moveAppStoreJNI"); }
    public void initBannerJNI(int value) { throw fail("initBannerJNI"); }
    public void initInterstitialJNI(int value) { throw fail("initInterstitialJNI"); }
    public void forceUpdateAppJNI() { throw fail("forceUpdateAppJNI"); }
}
