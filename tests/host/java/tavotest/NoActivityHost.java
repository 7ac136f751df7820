package tavotest;

// A host whose accessor has no activity to give, or throws while getting it.
public class NoActivityHost {
    public static boolean throwing = false;
    public static int reached = 0;

    public static Object cppCall_logsth() {
        if (throwing) throw new IllegalStateException("no activity yet");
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
