// The LV2 editor in other makers' hosts' windows: jalv's GTK 3 and Qt 5 builds, each on a desktop of
// the test's own (Xvfb at 1920 x 1080 with openbox, the desktop's font resolution set as a desktop's
// settings set it) with a dummy JACK server of its own. The editor opens inside the screen at its
// size at the desktop's scale, or the largest of its sizes that fits; its corner handle and the
// window's edges resize it both ways within its limits; the host's window follows, so the editor
// is never cut off nor left in a margin; and the host's window never takes its current size for
// its smallest.
// (GoogleTest first: X11's headers define names it uses.)
#include <gtest/gtest.h>

#include <windowrig/RealDesktop.h>

#include <string_view>
#include <unistd.h>

using namespace windowrig;

namespace
{
    using Size = juce::Point<int>;

    constexpr int screenWidth = 1920, screenHeight = 1080;

    /** One host at one font resolution, and the editor's window's sizes in the host's pixels. The
        desktop's scale is Xft.dpi / 96; the editor is 1100 x 480 units, 880 x 384 to 1650 x 720,
        at 1100 : 480, and never larger than the screen less 16 pixels at each side and 48 above and
        below for the host's frame and menus (1888 x 984 here).
    */
    struct HostCase
    {
        const char* program;
        int dpi;
        Size opened;        // 1100 x 480 at the scale, or the largest that fits
        Size inward;        // the corner handle dragged 110 x 48 pixels inward from there
        Size smallest;      // 880 x 384 at the scale: the handle dragged far inward, or the window made tiny
        Size outward;       // from the smallest, the handle dragged to the screen's far corner less 16 pixels
        Size edgesOutward;  // from the smallest, the window made 110 x 48 pixels larger by its edges
    };

    void PrintTo (const HostCase& c, std::ostream* out) { *out << c.program << " at " << c.dpi << " dpi"; }

    // The window is put at (40, 60) before each drag; from the smallest
    // size, the handle then goes to (1904, 1064): as far as the editor's limits or the screen allow.
    constexpr Size placedAt { 40, 60 };
    constexpr int screenMarginForTheDrag = 16;

    // At 96 dpi the largest size, 1650 x 720, is reached; at 144 and 192 dpi the screen stops the
    // handle first, which the editor follows at its ratio (the height decides: 1100 : 480).
    // clang-format off
    const HostCase cases[] = {
        //  program       dpi   opened        inward        smallest      outward       edgesOutward
        { "jalv.gtk3",  96, { 1100, 480 }, {  990, 432 }, {  880, 384 }, { 1650, 720 }, {  990, 432 } },
        { "jalv.gtk3", 144, { 1650, 720 }, { 1540, 672 }, { 1320, 576 }, { 1884, 822 }, { 1430, 624 } },
        { "jalv.gtk3", 192, { 1884, 822 }, { 1774, 774 }, { 1760, 768 }, { 1884, 822 }, { 1870, 816 } },
        { "jalv.qt5",   96, { 1100, 480 }, {  990, 432 }, {  880, 384 }, { 1650, 720 }, {  990, 432 } },
        { "jalv.qt5",  144, { 1650, 720 }, { 1540, 672 }, { 1320, 576 }, { 1884, 822 }, { 1430, 624 } },
        { "jalv.qt5",  192, { 1884, 822 }, { 1774, 774 }, { 1760, 768 }, { 1884, 822 }, { 1870, 816 } },
    };
    // clang-format on

    // The editor keeps its ratio in whole units at the scale: a size may lie a pixel or two off.
    constexpr int ratioSlackPixels = 2;

    bool near (Size a, Size b) { return std::abs (a.x - b.x) <= ratioSlackPixels && std::abs (a.y - b.y) <= ratioSlackPixels; }

    juce::String text (Size s) { return juce::String (s.x) + "x" + juce::String (s.y); }

    juce::String text (const juce::Rectangle<int>& r) { return text (Size (r.getWidth(), r.getHeight())) + " at " + r.getPosition().toString(); }

    /** Whether the host gives a UI a scale of its own (ui:scaleFactor, from its toolkit), which the
        plug-in takes over the desktop's font resolution: jalv 1.6.8 (Debian 13) does, 1.6.6
        (Debian 12) does not.
    */
    bool statesItsOwnScale (const juce::String& program)
    {
        for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin"), ":", {}))
        {
            juce::MemoryBlock binary;

            if (juce::File (folder).getChildFile (program).loadFileAsData (binary))
            {
                const std::string_view bytes (static_cast<const char*> (binary.getData()), binary.getSize());
                return bytes.find ("extensions/ui#scaleFactor") != std::string_view::npos;
            }
        }

        return false;
    }

    /** A name no other test's JACK server has: this process's, and a count. */
    juce::String uniqueServerName()
    {
        static int count = 0;
        return "tarsel-" + juce::String (getpid()) + "-" + juce::String (++count);
    }
}

class JalvWindow : public ::testing::TestWithParam<HostCase>
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tarsel-jalv-" + juce::String (getpid()), "");
        ASSERT_TRUE (folder.createDirectory());
        desktop = std::make_unique<RealDesktop> (screenWidth, screenHeight, GetParam().dpi, folder);
        ASSERT_TRUE (desktop->problem.isEmpty()) << desktop->problem;

        // The sound server: a dummy one of this test's own, so that tests side by side never meet.
        const auto server = uniqueServerName();
        const auto jackStarted = startJack (server);
        ASSERT_TRUE (jackStarted.isEmpty()) << jackStarted;

        // The host, in a home of its own, finding the built bundle first.
        const auto home = folder.getChildFile ("home");
        ASSERT_TRUE (home.getChildFile (".config").createDirectory());
        ASSERT_TRUE (home.getChildFile ("runtime").createDirectory());
        home.getChildFile ("runtime").setExecutePermission (true);
        ASSERT_TRUE (host.start ({ GetParam().program, "urn:vorn-audio:tarsel-opto" },
                                 desktop->environment ({ "HOME=" + home.getFullPathName(),
                                                         "XDG_CONFIG_HOME=" + home.getChildFile (".config").getFullPathName(),
                                                         "XDG_RUNTIME_DIR=" + home.getChildFile ("runtime").getFullPathName(),
                                                         "LV2_PATH=" + juce::File (TARSEL_LV2_BUNDLE).getParentDirectory().getFullPathName() + ":/usr/lib/lv2",
                                                         "JACK_DEFAULT_SERVER=" + server, "JACK_NO_START_SERVER=1" }),
                                 folder.getChildFile ("host.log")));

        // The host's window, once the window manager has it, with the editor's inside.
        ASSERT_TRUE (RealDesktop::waitFor ([&] {
            topLevel = desktop->managedWindowNamed ("Vorn Tarsel Opto");
            editor = topLevel != 0 ? desktop->windowOfAnotherClientIn (topLevel) : 0;
            return editor != 0; },
                                           [&] { return host.isRunning(); }))
            << (host.isRunning() ? "the host's window with the editor never appeared" : host.describeEnding());
        frame = desktop->frameOf (topLevel);
    }

    void TearDown() override
    {
        if (desktop != nullptr && desktop->problem.isEmpty())
        {
            const auto file = juce::File (TARSEL_SCREENSHOT_DIR).getChildFile (juce::String (GetParam().program).replace (".", "-") + "-" + juce::String (GetParam().dpi) + "dpi.png");
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (desktop->screenshot(), out);
            std::cout << "screenshot: " << file.getFullPathName() << "\n";
        }

        host.stop();
        jack.stop();
        desktop.reset();

        // A failed check keeps the programs' output for a look.
        if (HasFailure())
            std::cout << "kept: " << folder.getFullPathName() << "\n";
        else
            folder.deleteRecursively();
    }

    /** Starts the test's JACK server and waits until it takes clients; empty when it does, or why
        not. JACK runs at most eight servers for a user: one that finds them all taken ends at once,
        and is started again until another's has ended.
    */
    juce::String startJack (const juce::String& server)
    {
        const auto environment = desktop->environment ({ "JACK_NO_START_SERVER=1" });
        const auto log = folder.getChildFile ("jackd.log");
        constexpr int slotTimeoutMs = 60000, startTimeoutMs = 20000;

        for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) slotTimeoutMs;;)
        {
            if (! jack.start ({ "jackd", "--no-realtime", "--name", server, "--port-max", "32", "-d", "dummy", "-r", "48000", "-p", "256" },
                              environment, log))
                return "jackd could not be started";

            // (jack_wait ends with status 0 either way: what it prints says.)
            const auto takesClients = RealDesktop::waitFor ([&] {
                Program check;
                const auto said = folder.getChildFile ("jack_wait.log");
                return check.start ({ "jack_wait", "--check", "--server", server }, environment, said) && check.waitForEnd (10000)
                    && said.loadFileAsString().startsWith ("running"); },
                                                            [&] { return jack.isRunning(); }, startTimeoutMs);

            if (takesClients)
                return {};

            if (jack.isRunning())
                return "jackd runs but takes no clients";

            if (! log.loadFileAsString().contains ("Too many servers") || juce::Time::getMillisecondCounter() > end)
                return jack.describeEnding();

            juce::Thread::sleep (100);  // before asking again for a free place
        }
    }

    /** What the X server shows of the host's window and the editor's. */
    struct Seen
    {
        juce::Rectangle<int> frame, topLevel, editor;
        juce::Rectangle<int> editorShown;  // what the host's windows holding the editor's leave of it
        std::optional<Size> topLevelMinimum;

        Size editorSize() const { return { editor.getWidth(), editor.getHeight() }; }

        /** The editor's window fills the host's below the host's own menus and bars: it is cut off
            by none of its sides, also not by a window of the host's holding it that has not caught
            up with its size (where a press goes to the host), and leaves no margin beside or below it.
        */
        bool filled() const
        {
            return editor.getX() == topLevel.getX() && editor.getRight() == topLevel.getRight() && editor.getBottom() == topLevel.getBottom()
                && editor.getY() >= topLevel.getY() && editorShown == editor;
        }

        juce::String describe() const
        {
            return "the editor " + text (editor) + (editorShown != editor ? " (shown " + text (editorShown) + ")" : juce::String()) + ", the host's window " + text (topLevel) + " (framed " + text (frame) + ")"
                 + (topLevelMinimum.has_value() ? ", its smallest size " + text (*topLevelMinimum) : juce::String());
        }
    };

    Seen look()
    {
        Seen seen;
        seen.frame = desktop->boundsOf (frame).value_or (juce::Rectangle<int>());
        seen.topLevel = desktop->boundsOf (topLevel).value_or (juce::Rectangle<int>());
        seen.editor = desktop->boundsOf (editor).value_or (juce::Rectangle<int>());
        seen.editorShown = seen.editor;

        for (auto holding = desktop->parentOf (editor); holding != 0 && holding != frame; holding = desktop->parentOf (holding))
        {
            seen.editorShown = seen.editorShown.getIntersection (desktop->boundsOf (holding).value_or (juce::Rectangle<int>()));

            if (holding == topLevel)
                break;
        }

        seen.topLevelMinimum = desktop->minimumSizeOf (topLevel);
        return seen;
    }

    /** Whether the editor's window has the size, filling the host's; seen is what was seen. */
    bool editorIsAt (Size size, Seen& seen)
    {
        seen = look();
        return near (seen.editorSize(), size) && seen.filled() && (menuHeight < 0 || seen.editor.getY() - seen.topLevel.getY() == menuHeight);
    }

    /** Waits until the editor's window has the size, filling the host's; what was seen last. */
    Seen waitForEditorAt (Size size, bool& reached)
    {
        Seen seen;
        reached = RealDesktop::waitFor ([&] { return editorIsAt (size, seen); }, [&] { return host.isRunning(); });
        return seen;
    }

    /** Drags from one point to another and waits for the editor to have the size; what was seen
        last.
    */
    Seen dragTo (juce::Point<int> from, juce::Point<int> to, Size size, bool& reached)
    {
        desktop->drag (from, to);
        return waitForEditorAt (size, reached);
    }

    /** Has the window manager resize the host's window as by its edges, by a difference or to
        nearly nothing, and waits for the editor to have the size; what was seen last.
    */
    Seen resizeHostsWindow (std::optional<juce::Point<int>> by, Size size, bool& reached)
    {
        const auto top = look().topLevel;
        desktop->resizeThroughTheWindowManager (topLevel, by.has_value() ? Size (top.getWidth(), top.getHeight()) + *by : Size (40, 40));
        return waitForEditorAt (size, reached);
    }

    /** The checks that hold whatever the size: the host's window is inside the screen, and its
        smallest size is the editor's (with the host's menus), never the size it has now.
    */
    void expectInsideTheScreenAndShrinkable (const Seen& seen)
    {
        EXPECT_TRUE (desktop->screen.contains (seen.frame)) << seen.describe();

        if (seen.topLevelMinimum.has_value())
        {
            const auto& smallest = GetParam().smallest;
            EXPECT_LE (seen.topLevelMinimum->x, smallest.x + ratioSlackPixels) << seen.describe();
            EXPECT_LE (seen.topLevelMinimum->y, smallest.y + menuHeight + ratioSlackPixels) << seen.describe();
        }
    }

    /** Puts the host's window at a known place and waits until the window manager has it there: a
        window that has just grown may still be moved (to keep it on the screen), and a drag from
        where its corner was would miss the handle.
    */
    void place()
    {
        desktop->move (topLevel, placedAt);
        // (Openbox puts a GTK window's frame there and a Qt window's own, by the gravity each states.)
        ASSERT_TRUE (RealDesktop::waitFor ([&] {
            const auto seen = look();
            return seen.frame.getPosition() == placedAt || seen.topLevel.getPosition() == placedAt;
        })) << "not moved to "
            << placedAt.toString() << ": " << look().describe();
    }

    juce::Point<int> cornerHandle() { return look().editor.getBottomRight() - juce::Point<int> (4, 4); }

    /** Far inward for a drag of the bottom-right corner: near the window's top-left corner. */
    juce::Point<int> farInward() { return look().frame.getPosition() + juce::Point<int> (40, 40); }

    juce::File folder;
    std::unique_ptr<RealDesktop> desktop;
    Program jack, host;
    Window topLevel = 0, editor = 0, frame = 0;
    int menuHeight = -1;  // the host's own, above the editor
};

TEST_P (JalvWindow, OpensInsideTheScreenAndResizesBothWaysFromItsCornerAndTheWindowsEdges)
{
    const auto& c = GetParam();
    bool reached = false;

    if (c.dpi != 96 && statesItsOwnScale (c.program))
        GTEST_SKIP() << c.program << " gives the plug-in a scale of its own, its toolkit's, so the desktop's font resolution "
                     << "does not reach it; its 96 dpi case runs";

    // Opened: at its size, or the largest that fits the screen, inside it.
    auto seen = waitForEditorAt (c.opened, reached);
    ASSERT_TRUE (reached) << "opened: " << seen.describe() << "; expected the editor at " << text (c.opened);
    menuHeight = seen.editor.getY() - seen.topLevel.getY();
    expectInsideTheScreenAndShrinkable (seen);

    // The corner handle a little inward: the editor and the host's window shrink.
    ASSERT_NO_FATAL_FAILURE (place());
    seen = dragTo (cornerHandle(), cornerHandle() - juce::Point<int> (110, 48), c.inward, reached);
    ASSERT_TRUE (reached) << "handle dragged inward: " << seen.describe() << "; expected the editor at " << text (c.inward);
    expectInsideTheScreenAndShrinkable (seen);

    // Far inward: its smallest size.
    ASSERT_NO_FATAL_FAILURE (place());
    seen = dragTo (cornerHandle(), farInward(), c.smallest, reached);
    ASSERT_TRUE (reached) << "handle dragged far inward: " << seen.describe() << "; expected the editor at " << text (c.smallest);
    expectInsideTheScreenAndShrinkable (seen);

    // Far outward: as large as its limits and the screen allow.
    ASSERT_NO_FATAL_FAILURE (place());
    seen = dragTo (cornerHandle(), desktop->screen.getBottomRight() - juce::Point<int> (screenMarginForTheDrag, screenMarginForTheDrag), c.outward, reached);
    ASSERT_TRUE (reached) << "handle dragged far outward: " << seen.describe() << "; expected the editor at " << text (c.outward);
    expectInsideTheScreenAndShrinkable (seen);

    // The window's edges, through the window manager: to nearly nothing, the editor's smallest
    // size holds, and outward the editor follows.
    seen = resizeHostsWindow ({}, c.smallest, reached);
    ASSERT_TRUE (reached) << "window resized to nearly nothing: " << seen.describe() << "; expected the editor at " << text (c.smallest);
    expectInsideTheScreenAndShrinkable (seen);

    seen = resizeHostsWindow (juce::Point<int> (110, 48), c.edgesOutward, reached);
    ASSERT_TRUE (reached) << "window resized outward: " << seen.describe() << "; expected the editor at " << text (c.edgesOutward);
    expectInsideTheScreenAndShrinkable (seen);
}

INSTANTIATE_TEST_SUITE_P (Hosts, JalvWindow, ::testing::ValuesIn (cases), [] (const ::testing::TestParamInfo<HostCase>& test) {
    return juce::String (test.param.program).replace (".", "_").toStdString() + "_" + std::to_string (test.param.dpi) + "dpi";
});
