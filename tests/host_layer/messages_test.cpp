// The message boxes for real on Qt's offscreen platform: each box is read and
// answered from a timer while it runs modally.
#include "host_layer/messages.h"

#include "testing/host_testing.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using hosttest::MessageKind;

// Text and role are compared together, so one EXPECT_EQ on a whole vector also checks how many
// buttons a box has and in which order it lists them.
struct ButtonSeen {
    std::string text;
    QMessageBox::ButtonRole role;
    bool operator==(const ButtonSeen& o) const { return text == o.text && role == o.role; }
};

// What a box showed when the answering timer found it.
struct BoxSeen {
    // Stays false until poll() has read a box. Tests assert it before the other members, which
    // hold mere defaults until then.
    bool found = false;
    std::string windowTitle, text, informativeText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    std::vector<ButtonSeen> buttons;
    std::string defaultButton;
    int width = 0, minimumWidth = 0, maximumWidth = 0;
};

std::string str(const QString& s)
{
    return s.toStdString();
}

// Polls for the modal box every 5 ms; once it has been open for `after` ms
// (counted from when the poll first saw it), reads it and hands it to
// `answer`, once. A box left
// open after 10 s is closed, so that a fault cannot hang the suite.
class Answerer {
public:
    // Must exist before the call under test, since that call blocks in the box's own event loop
    // and the timer reaches the box from there. The 10 s limit counts from this constructor, not
    // from the moment the box opens.
    Answerer(std::function<void(QMessageBox*)> answer, int after = 0) : answer_(std::move(answer)), after_(after)
    {
        clock_.start();
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start(5);
    }
    const BoxSeen& seen() const { return seen_; }
    int boxesSeen() const { return boxes_; }
    // Whether a box had to be closed after 10 s (the answer did not end it).
    bool forced() const { return forced_; }

private:
    // Runs on each tick. The time limit is tested before the check for a box already answered, so
    // a box that survived its answer is still closed; the other way round, the modal call would
    // not return.
    void poll()
    {
        // Null when no widget is modal and also when the modal widget is not a message box; both
        // mean waiting for the next tick.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (clock_.elapsed() > 10000) {
            forced_ = true;
            box->done(0);
            return;
        }
        if (boxes_ > 0)
            return;
        // A QElapsedTimer that was not started is invalid, so this starts it at the first sight of
        // the box. With after_ 0 the box is read in the same tick; with 150 it is read on the
        // first tick at least 150 ms later.
        if (!open_.isValid())
            open_.start();
        if (open_.elapsed() < after_)
            return;
        // Counted before the answer runs, so later ticks leave the box alone even if the answer
        // did not end it. One Answerer therefore answers one box at most.
        ++boxes_;
        seen_.found = true;
        seen_.windowTitle = str(box->windowTitle());
        seen_.text = str(box->text());
        seen_.informativeText = str(box->informativeText());
        seen_.icon = box->icon();
        for (QAbstractButton* b : box->buttons())
            seen_.buttons.push_back({str(b->text()), box->buttonRole(b)});
        // A box may have no default button, which is recorded as an empty string.
        seen_.defaultButton = box->defaultButton() ? str(box->defaultButton()->text()) : "";
        seen_.width = box->width();
        seen_.minimumWidth = box->minimumWidth();
        seen_.maximumWidth = box->maximumWidth();
        // Comes last because the answer may end the box, so everything has to be read by then.
        answer_(box);
    }

    std::function<void(QMessageBox*)> answer_;
    int after_;
    QElapsedTimer clock_;
    QElapsedTimer open_;
    QTimer timer_;
    BoxSeen seen_;
    int boxes_ = 0;
    bool forced_ = false;
};

// The label must match exactly, including any "&" mnemonic. It is captured by value because the
// returned function runs later, when the argument may be gone.
std::function<void(QMessageBox*)> clickText(const std::string& text)
{
    return [text](QMessageBox* box) {
        for (QAbstractButton* b : box->buttons())
            if (str(b->text()) == text) {
                b->click();
                return;
            }
        box->done(0);  // no such button: the check on the answer fails
    };
}

// Finds the button by its identity, so a label such as "&Yes" need not be spelled out. The box
// must have that button, because button() gives null for one it lacks.
std::function<void(QMessageBox*)> clickStandard(QMessageBox::StandardButton which)
{
    return [which](QMessageBox* box) { box->button(which)->click(); };
}

// Closing the window, as its title bar's close button does.
void closeBox(QMessageBox* box)
{
    box->close();
}

// sendEvent delivers straight to the box and returns once the key has been handled, so the box
// needs no keyboard focus and the event can live on the stack.
void pressEscape(QMessageBox* box)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(box, &press);
}

// The host state and the message list outlive a single test, so they are put back before a test as
// well as after it.
void resetHost()
{
    hosttest::setMayaState(MGlobal::kInteractive);
    hosttest::failMayaStateQuery(false);
    hosttest::clearMessages();
}

// Each test gets a QApplication of its own, gone again by the end of TearDown.
// BoxesWithoutApplication depends on that, since it first requires that no application object
// exists.
class Boxes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before the QApplication is made, because the platform is chosen then. A
        // platform set from outside is kept.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc_, argv_);
        resetHost();
    }
    void TearDown() override
    {
        app_.reset();
        resetHost();
    }

    // Top-level message boxes alive now.
    static int openBoxes()
    {
        // Hidden boxes count too, so a box that was closed but not destroyed shows up here.
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += qobject_cast<QMessageBox*>(w) != nullptr;
        return n;
    }

private:
    // QApplication needs argc and argv to stay valid for its whole life. They are declared before
    // app_, so they are also destroyed after it.
    int argc_ = 1;
    char name_[16] = "messages_test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

// Answers the same box both ways: the accept button gives false, the action button true. The
// accept button is the default in both rounds.
TEST_F(Boxes, ErrorBoxShowsTitleMessageAndButtons)
{
    struct Case {
        const char* answer;
        bool expected;
    };
    for (const Case c : {Case{"Keep", false}, Case{"Rebuild", true}}) {
        SCOPED_TRACE(c.answer);
        // Without this the second round would find the first round's line as well, and the
        // comparison with a list of one entry would fail.
        hosttest::clearMessages();
        Answerer answerer(clickText(c.answer));
        EXPECT_EQ(reportError("Spline node", "The segment array is empty.", "Keep", "Rebuild"), c.expected);
        const BoxSeen& box = answerer.seen();
        ASSERT_TRUE(box.found);
        EXPECT_EQ(box.windowTitle, "Spline node");
        EXPECT_EQ(box.text, "Spline node");
        EXPECT_EQ(box.informativeText, "The segment array is empty.");
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        EXPECT_EQ(box.buttons,
                  (std::vector<ButtonSeen>{{"Keep", QMessageBox::AcceptRole}, {"Rebuild", QMessageBox::ActionRole}}));
        EXPECT_EQ(box.defaultButton, "Keep");
        EXPECT_EQ(hosttest::messageTexts(MessageKind::Error),
                  std::vector<std::string>{"Spline node: The segment array is empty."});
    }
}

// With no title the message moves up into the main text, the informative text stays empty and the
// host line has no "title: " prefix. The empty action label adds no button.
TEST_F(Boxes, ErrorWithoutTitleUsesTheMessageAsText)
{
    Answerer answerer(clickText("Close"));
    EXPECT_FALSE(reportError("", "Only this.", "Close", ""));
    const BoxSeen& box = answerer.seen();
    ASSERT_TRUE(box.found);
    EXPECT_EQ(box.windowTitle, "");
    EXPECT_EQ(box.text, "Only this.");
    EXPECT_EQ(box.informativeText, "");
    EXPECT_EQ(box.buttons, (std::vector<ButtonSeen>{{"Close", QMessageBox::AcceptRole}}));
    EXPECT_EQ(box.defaultButton, "Close");
    EXPECT_EQ(hosttest::messageTexts(MessageKind::Error), std::vector<std::string>{"Only this."});
}

TEST_F(Boxes, ErrorBoxAnswers)
{
    // The result is whether the action button was clicked; with no action
    // button, whether no button was. Closing the window clicks none (Qt alone
    // would report a lone button as clicked, and refuse to close a box with
    // both); Escape clicks a lone button, as Qt has it. With no button of ours
    // Qt adds OK.
    struct Case {
        const char* accept;
        const char* action;
        const char* name;
        std::function<void(QMessageBox*)> answer;
        bool expected;
        std::vector<ButtonSeen> buttons;
    };
    const std::vector<ButtonSeen> acceptOnly = {{"Close", QMessageBox::AcceptRole}};
    const std::vector<ButtonSeen> actionOnly = {{"Retry", QMessageBox::ActionRole}};
    const std::vector<ButtonSeen> both = {{"Keep", QMessageBox::AcceptRole}, {"Rebuild", QMessageBox::ActionRole}};
    // For example, closing a box that has "Close" alone gives true, because no button was clicked;
    // closing one with "Keep" and "Rebuild" gives false, because there the result asks whether
    // "Rebuild" was.
    const Case cases[] = {
        {"Close", "", "accept", clickText("Close"), false, acceptOnly},
        {"Close", "", "close", closeBox, true, acceptOnly},
        {"Close", "", "escape", pressEscape, false, acceptOnly},
        {"", "Retry", "action", clickText("Retry"), true, actionOnly},
        {"", "Retry", "close", closeBox, false, actionOnly},
        {"", "Retry", "escape", pressEscape, true, actionOnly},
        {"Keep", "Rebuild", "accept", clickText("Keep"), false, both},
        {"Keep", "Rebuild", "action", clickText("Rebuild"), true, both},
        {"Keep", "Rebuild", "close", closeBox, false, both},
        {"", "", "OK", clickText("OK"), false, {{"OK", QMessageBox::AcceptRole}}},
        {"", "", "close", closeBox, true, {{"OK", QMessageBox::AcceptRole}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.accept) + "/" + c.action + ": " + c.name);
        Answerer answerer(c.answer);
        EXPECT_EQ(reportError("Title", "Message", c.accept, c.action), c.expected);
        ASSERT_TRUE(answerer.seen().found);
        EXPECT_FALSE(answerer.forced());  // the answer itself ended the box
        EXPECT_EQ(answerer.seen().buttons, c.buttons);
        // The box is destroyed, not merely hidden, by the time reportError returns.
        EXPECT_EQ(openBoxes(), 0);
    }
}

TEST_F(Boxes, WarningBoxHasOnlyQtsOkButton)
{
    Answerer answerer(clickStandard(QMessageBox::Ok));
    reportWarning("Deform field", "Rings were clamped.");
    const BoxSeen& box = answerer.seen();
    ASSERT_TRUE(box.found);
    EXPECT_EQ(box.windowTitle, "Deform field");
    EXPECT_EQ(box.text, "Deform field");
    EXPECT_EQ(box.informativeText, "Rings were clamped.");
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(box.buttons, (std::vector<ButtonSeen>{{"OK", QMessageBox::AcceptRole}}));
    EXPECT_EQ(hosttest::messageTexts(MessageKind::Warning),
              std::vector<std::string>{"Deform field: Rings were clamped."});
    EXPECT_TRUE(hosttest::messageTexts(MessageKind::Error).empty());
}

// Chained QString::arg calls would spoil such texts: QString("%1: %2").arg("%1").arg("50%") gives
// "50%: %2", because the second call replaces the "%1" that the first one put in. The line
// expected here is "%1: 50%".
TEST_F(Boxes, PercentPlaceholdersInTextsShowUnchanged)
{
    Answerer answerer(clickStandard(QMessageBox::Ok));
    reportWarning("100%2 done", "%1 of %2 left");
    EXPECT_EQ(answerer.seen().text, "100%2 done");
    EXPECT_EQ(answerer.seen().informativeText, "%1 of %2 left");
    // The first Answerer is still polling, but it has had its one box and leaves this one to the
    // second.
    Answerer second(clickText("OK"));
    reportError("%1", "50%", "OK", "");
    EXPECT_EQ(hosttest::messageTexts(MessageKind::Warning), std::vector<std::string>{"100%2 done: %1 of %2 left"});
    EXPECT_EQ(hosttest::messageTexts(MessageKind::Error), std::vector<std::string>{"%1: 50%"});
    EXPECT_EQ(second.seen().windowTitle, "%1");
}

TEST_F(Boxes, QuestionAnswers)
{
    struct Case {
        const char* name;
        std::function<void(QMessageBox*)> answer;
        bool expected;
    };
    const Case cases[] = {
        {"yes", clickStandard(QMessageBox::Yes), true},
        {"no", clickStandard(QMessageBox::No), false},
        // Closing without choosing is not an answer of No.
        {"close", closeBox, true},
        // Qt takes the lone No-role button as the escape button.
        {"escape", pressEscape, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answerer answerer(c.answer);
        EXPECT_EQ(askYesNo("Rebind", "Rebind every point?"), c.expected);
        const BoxSeen& box = answerer.seen();
        ASSERT_TRUE(box.found);
        EXPECT_FALSE(answerer.forced());
        EXPECT_EQ(box.windowTitle, "Rebind");
        EXPECT_EQ(box.text, "Rebind");
        EXPECT_EQ(box.informativeText, "Rebind every point?");
        EXPECT_EQ(box.icon, QMessageBox::Warning);
        EXPECT_EQ(box.defaultButton, "&Yes");
        ASSERT_EQ(box.buttons.size(), 2u);
    }
    // A question writes no line to the host: after four rounds the list that SetUp cleared is
    // still empty.
    EXPECT_TRUE(hosttest::messages().empty());
}

// The answer waits until 150 ms after the box was first seen, past the 100 ms at which its width
// is set. Equal minimum and maximum widths mean the user cannot resize it sideways.
TEST_F(Boxes, QuestionIs420WideAfter100Ms)
{
    Answerer answerer(clickStandard(QMessageBox::Yes), 150);
    EXPECT_TRUE(askYesNo("Rebind", "Rebind every point?"));
    ASSERT_TRUE(answerer.seen().found);
    EXPECT_EQ(answerer.seen().width, 420);
    EXPECT_EQ(answerer.seen().minimumWidth, 420);
    EXPECT_EQ(answerer.seen().maximumWidth, 420);
}

TEST_F(Boxes, WidthFixAfterTheBoxIsGoneDoesNothing)
{
    // Answered at once: the 100 ms timer must not fire on the destroyed box.
    {
        Answerer answerer(clickStandard(QMessageBox::No));
        EXPECT_FALSE(askYesNo("Quick", "Answered at once"));
    }
    // Keeps events flowing for 250 ms, well past the 100 ms of the width timer, so a callback that
    // outlived its box would run here, inside the test.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 250)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    // The callback itself holds the box weakly.
    auto* box = new QMessageBox();
    const fixMessageBoxWidth fix(box);
    fix();
    EXPECT_EQ(box->minimumWidth(), 420);
    EXPECT_EQ(box->maximumWidth(), 420);
    // A callback holding a plain pointer would write to freed memory on the next call.
    delete box;
    fix();  // no box: nothing happens
}

// Without a box reportError gives false and askYesNo true, the same results as closing a
// two-button box unanswered. The question leaves no line, so the error and warning lists hold one
// entry each.
TEST_F(Boxes, WithoutTheInterfaceOnlyTheLineIsWritten)
{
    struct Case {
        const char* name;
        MGlobal::MMayaState state;
        // Paired with kInteractive below, so the state alone would allow a box and the failed
        // query has to outweigh it.
        bool queryFails;
    };
    const Case cases[] = {
        {"batch", MGlobal::kBatch, false},
        {"library", MGlobal::kLibraryApp, false},
        {"query fails", MGlobal::kInteractive, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hosttest::clearMessages();
        hosttest::setMayaState(c.state);
        hosttest::failMayaStateQuery(c.queryFails);
        Answerer answerer(closeBox);
        EXPECT_FALSE(reportError("Spline node", "No segments.", "OK", "Retry"));
        reportWarning("", "Clamped.");
        EXPECT_TRUE(askYesNo("Rebind", "Rebind every point?"));
        EXPECT_EQ(openBoxes(), 0);
        // The calls above showed no box and so ran no modal loop; pending events are handled here
        // before the answerer's count is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(answerer.boxesSeen(), 0);
        EXPECT_EQ(hosttest::messageTexts(MessageKind::Error), std::vector<std::string>{"Spline node: No segments."});
        EXPECT_EQ(hosttest::messageTexts(MessageKind::Warning), std::vector<std::string>{"Clamped."});
    }
}

// The expected true can come only from the click on "Retry", since reportError gives false when no
// box is shown.
TEST_F(Boxes, BaseInterfaceModeShowsTheBox)
{
    hosttest::setMayaState(MGlobal::kBaseUIMode);
    Answerer answerer(clickText("Retry"));
    EXPECT_TRUE(reportError("T", "M", "OK", "Retry"));
    EXPECT_EQ(answerer.boxesSeen(), 1);
}

TEST(HostState, InteractiveOnlyWithTheInterface)
{
    struct Case {
        MGlobal::MMayaState state;
        bool queryFails;
        bool nonInteractive;
    };
    const Case cases[] = {
        {MGlobal::kInteractive, false, false}, {MGlobal::kBatch, false, true},
        {MGlobal::kLibraryApp, false, true},   {MGlobal::kBaseUIMode, false, false},
        {MGlobal::kInteractive, true, true},   {MGlobal::kBaseUIMode, true, true},
    };
    EXPECT_EQ(static_cast<int>(MGlobal::kInteractive), 0);
    EXPECT_EQ(static_cast<int>(MGlobal::kBatch), 1);
    EXPECT_EQ(static_cast<int>(MGlobal::kLibraryApp), 2);
    EXPECT_EQ(static_cast<int>(MGlobal::kBaseUIMode), 3);
    for (const Case& c : cases) {
        // Puts both inputs into one number: 31 is kBaseUIMode with a failing query, 10 is kBatch
        // with a working one.
        SCOPED_TRACE(static_cast<int>(c.state) * 10 + c.queryFails);
        hosttest::setMayaState(c.state);
        hosttest::failMayaStateQuery(c.queryFails);
        EXPECT_EQ(isNonInteractive(), c.nonInteractive);
    }
    // There is no fixture here to put the host state back, so the test does it itself.
    resetHost();
}

// Without a QApplication a widget would abort the process: the interactive
// host state alone must not lead to a box.
TEST(BoxesWithoutApplication, NoWidgetIsMade)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    resetHost();
    EXPECT_FALSE(reportError("Spline node", "No segments.", "OK", "Retry"));
    reportWarning("Deform field", "Clamped.");
    EXPECT_TRUE(askYesNo("Rebind", "Rebind every point?"));
    {
        // A console application object is not enough either.
        int argc = 1;
        char name[] = "messages_test";
        char* argv[] = {name, nullptr};
        // Makes QCoreApplication::instance() non-null, so a check for just any application object
        // would pass, yet widgets need a QApplication.
        QCoreApplication console(argc, argv);
        EXPECT_FALSE(reportError("Spline node", "No segments.", "OK", "Retry"));
        EXPECT_TRUE(askYesNo("Rebind", "Rebind every point?"));
    }
    // One error line comes from before the console application and one from its lifetime; the two
    // questions add none.
    EXPECT_EQ(hosttest::messageTexts(MessageKind::Error).size(), 2u);
    EXPECT_EQ(hosttest::messageTexts(MessageKind::Warning), std::vector<std::string>{"Deform field: Clamped."});
    resetHost();
}

}  // namespace
