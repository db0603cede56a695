// MGlobal: the host's global services used by plug-ins (message display, state).
#pragma once

#include <maya/MStatus.h>
#include <maya/MString.h>

class MGlobal {
public:
    // How the host runs: with its full interface, as a batch job, inside a
    // library application, or with the base interface only.
    enum MMayaState { kInteractive = 0, kBatch = 1, kLibraryApp = 2, kBaseUIMode = 3 };

    static void displayError(const MString& text);
    static void displayWarning(const MString& text);
    static void displayInfo(const MString& text);
    static MMayaState mayaState(MStatus* status = nullptr);
    // Whether the host is undoing an operation right now.
    static bool isUndoing();
};
