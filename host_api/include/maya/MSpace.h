// MSpace: the coordinate spaces that transform queries take.
#pragma once

class MSpace {
public:
    enum Space {
        kInvalid = 0,
        kTransform = 1,      // the transform's own components
        kPreTransform = 2,   // before the transform: object space
        kPostTransform = 3,  // after the transform: the parent's space
        kWorld = 4,
        kLast = 5,
        kObject = kPreTransform
    };
};
