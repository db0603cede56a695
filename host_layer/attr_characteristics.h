// attr_characteristics.h: fixed combinations of attribute behaviour flags.
// Each class's apply() sets its flags on an attribute's function set, in a
// fixed order, after the attribute is created and before it is added to its
// node; setter statuses are ignored. The classes hold no data: create them
// on the stack where needed.
#pragma once

#include <maya/MFnAttribute.h>

class AttrCharacteristics {
public:
    virtual void apply(MFnAttribute& attr) const = 0;
};


class AttrInput : public AttrCharacteristics {
public:
    void apply(MFnAttribute& attr) const override;
};

class AttrArrayInput : public AttrInput {
public:
    void apply(MFnAttribute& attr) const override;
};

class AttrADBArrayInput : public AttrArrayInput {
public:
    void apply(MFnAttribute& attr) const override;
};

class AttrADBArrayDeleteOnDisconnectInput : public AttrADBArrayInput {
public:
    void apply(MFnAttribute& attr) const override;
};

class AttrInternalInput : public AttrInput {
public:
    void apply(MFnAttribute& attr) const override;
};

class AttrAppearanceInternalInput : public AttrInternalInput {
public:
    void apply(MFnAttribute& attr) const override;
};

class AttrArrayInternalInput : public AttrInput {
public:
    void apply(MFnAttribute& attr) const override;
};

class AttrADBArrayInternalInput : public AttrArrayInternalInput {
public:
    void apply(MFnAttribute& attr) const override;
};

class AttrNonKeyableInput : public AttrCharacteristics {
public:
    void apply(MFnAttribute& attr) const override;
};

class AttrChannelBoxInput : public AttrNonKeyableInput {
public:
    void apply(MFnAttribute& attr) const override;
};

class AttrNonPersistentInput : public AttrCharacteristics {
public:
    void apply(MFnAttribute& attr) const override;
};

class AttrOutput : public AttrCharacteristics {
public:
    void apply(MFnAttribute& attr) const override;
};

class AttrArrayOutput : public AttrOutput {
public:
    void apply(MFnAttribute& attr) const override;
};

class AttrADBArrayOutput : public AttrOutput {
public:
    void apply(MFnAttribute& attr) const override;
};
