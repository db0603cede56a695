// MGlobal: the host's global services used by plug-ins (message display, state).
#pragma once

#include <maya/MStatus.h>
#include <maya/MString.h>

class MGlobal {
public:
    enum MMayaState { kBaseUIMode, kInteractive, kBatch, kLibraryApp };

    static void displayError(const MString& text);
    static void displayWarning(const MString& text);
    static void displayInfo(const MString& text);
    static MMayaState mayaState(MStatus* status = nullptr);
    // Whether the host is undoing an operation right now.
    static bool isUndoing();
};
