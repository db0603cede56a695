// M3dView: a 3D viewport of the host's legacy (OpenGL) display. A plug-in's
// draw code runs its OpenGL calls between beginGL and endGL, on the view's
// current context; the view tells which kinds of object it shows and holds
// the colour tables of the display statuses.
//
// The stand-in has one view, the active one, drawing on whatever OpenGL
// context the program made current; testing/host_view.h sets what it shows
// and its colours, and observes beginGL and endGL.
#pragma once

#include <maya/MColor.h>
#include <maya/MStatus.h>

class M3dView {
public:
    enum DisplayStyle { kBoundingBox, kFlatShaded, kGouraudShaded, kWireFrame, kPoints };

    enum DisplayStatus {
        kActive,
        kLive,
        kDormant,
        kInvisible,
        kHilite,
        kTemplate,
        kActiveTemplate,
        kActiveComponent,
        kLead,
        kIntermediateObject,
        kActiveAffected,
        kNoStatus
    };

    enum ColorTable { kActiveColors, kDormantColors, kTemplateColor, kBackgroundColor };

    // Bits of objectDisplay().
    enum DisplayObjects {
        kDisplayEverything = ~0,
        kDisplayNurbsCurves = 1 << 0,
        kDisplayNurbsSurfaces = 1 << 1,
        kDisplayMeshes = 1 << 2,
        kDisplayPlanes = 1 << 3,
        kDisplayLights = 1 << 4,
        kDisplayCameras = 1 << 5,
        kDisplayJoints = 1 << 6,
        kDisplayIkHandles = 1 << 7,
        kDisplayDeformers = 1 << 8
    };

    M3dView() = default;
    static M3dView active3dView(MStatus* ReturnStatus = nullptr);

    // Begin and end a block of OpenGL drawing; endGL without beginGL fails.
    MStatus beginGL();
    MStatus endGL();

    // Mask of the DisplayObjects kinds the view shows.
    unsigned int objectDisplay(MStatus* ReturnStatus = nullptr);

    // Entry of a colour table; kInvalidParameter (and black) outside it.
    MColor colorAtIndex(unsigned int index, ColorTable table = kActiveColors, MStatus* ReturnStatus = nullptr) const;
};
