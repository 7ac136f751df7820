package tavotest;

// A host whose accessor has no activity to give, throws while getting it, or gives an
// object of another class.
public class NoActivityHost {
    public static boolean throwing = false;
    public static boolean stranger = false;
    public static int reached = 0;

    public static Object cppCall_logsth() {
        if (throwing) throw new IllegalStateException("no activity yet");
        if (stranger) return "not an activity";
        return null;
    }

    public boolean isNetWorkConnectedJNI() {
        reached++;
        return false;
    }

    public String getPackageID() {
        reached++;
        return "never";
    }
}
