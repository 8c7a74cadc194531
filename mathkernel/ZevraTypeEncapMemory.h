#pragma once

// A binding handle: it names the caller's pointer variable that an allocation
// group fills with the address of a new array, and the element type of that
// array. A handle bound to nothing (EmptyEncapMem) marks an unused slot.
// Byte arrays hold records that the owner constructs in place.
class ZevraTypeEncapMemory {
public:
    enum class ElementKind { None, Int, Double, Byte };

    constexpr ZevraTypeEncapMemory() = default;
    explicit ZevraTypeEncapMemory(int*& target) : kind_(ElementKind::Int), intTarget_(&target) {}
    explicit ZevraTypeEncapMemory(double*& target) : kind_(ElementKind::Double), doubleTarget_(&target) {}
    explicit ZevraTypeEncapMemory(unsigned char*& target) : kind_(ElementKind::Byte), byteTarget_(&target) {}
    ZevraTypeEncapMemory(const ZevraTypeEncapMemory&) = default;
    ZevraTypeEncapMemory& operator=(const ZevraTypeEncapMemory&) = default;
    ~ZevraTypeEncapMemory() = default;

    static const ZevraTypeEncapMemory EmptyEncapMem;

    ElementKind Kind() const { return kind_; }
    bool IsBound() const { return kind_ != ElementKind::None; }
    unsigned ElementSize() const
    {
        switch (kind_) {
        case ElementKind::Int:
            return sizeof(int);
        case ElementKind::Double:
            return sizeof(double);
        case ElementKind::Byte:
            return 1;
        case ElementKind::None:
            break;
        }
        return 0;
    }

    // Stores the address of a new array into the bound variable.
    void Bind(void* array) const
    {
        if (kind_ == ElementKind::Int) {
            *intTarget_ = static_cast<int*>(array);
        } else if (kind_ == ElementKind::Double) {
            *doubleTarget_ = static_cast<double*>(array);
        } else if (kind_ == ElementKind::Byte) {
            *byteTarget_ = static_cast<unsigned char*>(array);
        }
    }

private:
    ElementKind kind_ = ElementKind::None;
    int** intTarget_ = nullptr;
    double** doubleTarget_ = nullptr;
    unsigned char** byteTarget_ = nullptr;
};
