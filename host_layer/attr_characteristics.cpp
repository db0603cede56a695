// attr_characteristics.cpp: the fixed sets of attribute behaviour flags.
#include "host_layer/attr_characteristics.h"

void AttrInput::apply(MFnAttribute& attr) const
{
    attr.setStorable(true);
    attr.setKeyable(true);
    attr.setWritable(true);
    attr.setReadable(true);
    attr.setConnectable(true);
}

void AttrArrayInput::apply(MFnAttribute& attr) const
{
    attr.setArray(true);
    attr.setStorable(true);
    attr.setKeyable(true);
    attr.setWritable(true);
    attr.setReadable(true);
    attr.setConnectable(true);
}

void AttrADBArrayInput::apply(MFnAttribute& attr) const
{
    // Maya needs this flag before a compute can get a builder from the array's data handle, which
    // is how elements are added or removed there.
    attr.setUsesArrayDataBuilder(true);
    attr.setArray(true);
    attr.setStorable(true);
    attr.setKeyable(true);
    attr.setWritable(true);
    attr.setReadable(true);
    attr.setConnectable(true);
}

void AttrADBArrayDeleteOnDisconnectInput::apply(MFnAttribute& attr) const
{
    attr.setUsesArrayDataBuilder(true);
    attr.setArray(true);
    attr.setStorable(true);
    attr.setKeyable(true);
    attr.setWritable(true);
    attr.setReadable(true);
    attr.setConnectable(true);
    // Disconnecting an element's source removes the element as well, so the array does not keep
    // entries for inputs that are gone.
    attr.setDisconnectBehavior(MFnAttribute::kDelete);
}

void AttrInternalInput::apply(MFnAttribute& attr) const
{
    attr.setStorable(true);
    attr.setKeyable(true);
    attr.setWritable(true);
    attr.setReadable(true);
    attr.setConnectable(true);
    // Internal attributes are routed through the node's internal get and set value methods, so the
    // node can hold or react to the value itself.
    attr.setInternal(true);
}

void AttrAppearanceInternalInput::apply(MFnAttribute& attr) const
{
    attr.setStorable(true);
    attr.setKeyable(true);
    attr.setWritable(true);
    attr.setReadable(true);
    attr.setConnectable(true);
    attr.setInternal(true);
    attr.setAffectsAppearance(true);
}

void AttrArrayInternalInput::apply(MFnAttribute& attr) const
{
    attr.setInternal(true);
    attr.setArray(true);
    attr.setStorable(true);
    attr.setKeyable(true);
    attr.setWritable(true);
    attr.setReadable(true);
    attr.setConnectable(true);
}

void AttrADBArrayInternalInput::apply(MFnAttribute& attr) const
{
    attr.setUsesArrayDataBuilder(true);
    attr.setInternal(true);
    attr.setArray(true);
    attr.setStorable(true);
    attr.setKeyable(true);
    attr.setWritable(true);
    attr.setReadable(true);
    attr.setConnectable(true);
}

void AttrNonKeyableInput::apply(MFnAttribute& attr) const
{
    attr.setStorable(true);
    attr.setKeyable(false);
    attr.setWritable(true);
    attr.setReadable(true);
    attr.setConnectable(true);
}

void AttrChannelBoxInput::apply(MFnAttribute& attr) const
{
    // A non-keyable attribute is not shown in the channel box by default; this flag displays it
    // while it stays non-keyable.
    attr.setChannelBox(true);
    attr.setStorable(true);
    attr.setKeyable(false);
    attr.setWritable(true);
    attr.setReadable(true);
    attr.setConnectable(true);
}

void AttrNonPersistentInput::apply(MFnAttribute& attr) const
{
    attr.setStorable(false);
    attr.setKeyable(false);
    attr.setWritable(true);
    attr.setReadable(true);
    attr.setConnectable(true);
}

void AttrOutput::apply(MFnAttribute& attr) const
{
    // An output is recomputed from its inputs, so it is not saved with the scene, and being
    // unwritable it cannot be the destination of a connection.
    attr.setStorable(false);
    attr.setKeyable(false);
    attr.setWritable(false);
    attr.setReadable(true);
    attr.setConnectable(true);
}

void AttrArrayOutput::apply(MFnAttribute& attr) const
{
    attr.setStorable(false);
    attr.setKeyable(false);
    attr.setWritable(false);
    attr.setReadable(true);
    attr.setConnectable(true);
    attr.setArray(true);
}

void AttrADBArrayOutput::apply(MFnAttribute& attr) const
{
    attr.setStorable(false);
    attr.setKeyable(false);
    attr.setWritable(false);
    attr.setReadable(true);
    attr.setConnectable(true);
    attr.setArray(true);
    attr.setUsesArrayDataBuilder(true);
}
