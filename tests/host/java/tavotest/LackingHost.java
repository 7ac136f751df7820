package tavotest;

// A host that offers the activity and none of the methods.
public class LackingHost {
    private static final LackingHost instance = new LackingHost();

    public static Object cppCall_logsth() { return instance; }

    // Same name, other signature: must not be taken for the host's method.
    public String isWifiConnectedJNI(int unused) { return "wrong"; }
}
