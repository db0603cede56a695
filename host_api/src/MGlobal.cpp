/*
 * Records displayed messages in memory instead of showing them, and answers queries about the
 * application state from variables that the hosttest functions set. Every message goes through
 * record() into one shared log, which keeps arrival order until it is cleared.
 */
#include <maya/MGlobal.h>

#include "testing/host_testing.h"

#include <mutex>

namespace {

// Guards g_log. Readers receive copies, so nothing they hold refers to the log after the lock is
// released.
std::mutex g_log_mutex;
std::vector<hosttest::Message> g_log;
MGlobal::MMayaState g_state = MGlobal::kInteractive;
bool g_state_fails = false;
bool g_undoing = false;

void record(hosttest::MessageKind kind, const MString& text)
{
    std::lock_guard<std::mutex> lock(g_log_mutex);
    g_log.push_back({kind, text.str()});
}

}  // namespace

void MGlobal::displayError(const MString& text) { record(hosttest::MessageKind::Error, text); }
void MGlobal::displayWarning(const MString& text) { record(hosttest::MessageKind::Warning, text); }
void MGlobal::displayInfo(const MString& text) { record(hosttest::MessageKind::Info, text); }

MGlobal::MMayaState MGlobal::mayaState(MStatus* status)
{
    // A simulated failure changes only the status; the state is returned all the same, so callers
    // must check status to notice it.
    if (status) *status = g_state_fails ? MStatus::kFailure : MStatus::kSuccess;
    return g_state;
}

bool MGlobal::isUndoing() { return g_undoing; }

namespace hosttest {

std::vector<Message> messages()
{
    std::lock_guard<std::mutex> lock(g_log_mutex);
    return g_log;
}

void clearMessages()
{
    std::lock_guard<std::mutex> lock(g_log_mutex);
    g_log.clear();
}

std::vector<std::string> messageTexts(MessageKind kind)
{
    std::lock_guard<std::mutex> lock(g_log_mutex);
    std::vector<std::string> out;
    for (const Message& m : g_log)
        if (m.kind == kind) out.push_back(m.text);
    return out;
}

void setMayaState(MGlobal::MMayaState state) { g_state = state; }
void failMayaStateQuery(bool fails) { g_state_fails = fails; }
void setUndoing(bool undoing) { g_undoing = undoing; }

}  // namespace hosttest
