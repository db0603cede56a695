// MTypeId: the identifier of a registered node or data type.
#pragma once

class MTypeId {
public:
    MTypeId() = default;
    explicit MTypeId(unsigned int id) : id_(id) {}
    // A prefix (the maker's block) and an id within it.
    MTypeId(unsigned int prefix, unsigned int id) : id_((prefix << 8) | (id & 0xffu)) {}

    unsigned int id() const { return id_; }
    bool operator==(const MTypeId& o) const { return id_ == o.id_; }
    bool operator!=(const MTypeId& o) const { return id_ != o.id_; }
    bool operator<(const MTypeId& o) const { return id_ < o.id_; }

private:
    unsigned int id_ = 0;
};
