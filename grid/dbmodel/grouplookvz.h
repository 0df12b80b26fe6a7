// The look of the grouping models: the colour and font of the grouping object, a level, a footer
// and a footer's column item, each its own or its parent's while ParentColor / ParentFont. The
// models keep the colour and the two flags here; the font belongs to the data grid, whose look
// (grid/dbgrid/groupappearancevz.h) derives from this one and which the grouping object makes for
// itself and its parts (TGridDataGroupsVz::CreateGroupLook). A model without a grid has no fonts.
#pragma once

#include "platform/rtl/classes.h"

#include <cstdint>
#include <functional>
#include <memory>

class TFont;
// A colour as the graphics keep it (the same integer as theirs).
using TColor = std::int32_t;

// The colours the models start with: the window colour, and the marker for "the grid's own"
// (the grid checks both against the graphics' clWindow and clDefault).
constexpr TColor GroupWindowColorVz = TColor(0xFF000000u | 5u);
constexpr TColor GroupDefaultColorVz = 0x20000000;

// The stored-test of a published property that depends on the object.
using TGroupStoredFnVz = std::function<bool(TObject*)>;

// Lets a published colour property of a grouping model stream the colours' names (clWindow ...)
// once the data grid has named them (see TGroupColorNamesVz); numbers otherwise.
void GroupModelColorIdentsVz(TPropBuilder Builder);

// The routines that name colours for the grouping models' streams, a part of the grid
// environment that the data grid's look fills in.
struct TGroupColorNamesVz {
    bool (*ToIdent)(Int64 Value, String& Ident) = nullptr;
    bool (*ToColor)(const String& Ident, Int64& Value) = nullptr;
};
TGroupColorNamesVz& GroupColorNamesVz();

class TGroupLookVz {
public:
    explicit TGroupLookVz(std::function<void()> Invalidate) : FInvalidate(std::move(Invalidate)) {}
    virtual ~TGroupLookVz() = default;
    TGroupLookVz(const TGroupLookVz&) = delete;
    TGroupLookVz& operator=(const TGroupLookVz&) = delete;

    TColor Color(TColor Default) const { return FParentColor ? Default : FColor; }
    TColor OwnColor() const { return FColor; }
    // Clears ParentColor and repaints.
    void SetColor(TColor Value);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool Value);
    // The own font, first copied from Default while ParentFont (a nil Default leaves it); nil in a
    // look without fonts.
    virtual TFont* Font(TFont* Default) {
        (void)Default;
        return nullptr;
    }
    virtual TFont* OwnFont() const { return nullptr; }
    virtual void SetFont(TFont* Value) { (void)Value; }
    // The font as a streamed sub-object, and assigning one read from a stream.
    virtual TPersistent* FontObject(TFont* Default) {
        (void)Default;
        return nullptr;
    }
    virtual void SetFontObject(TPersistent* Value) { (void)Value; }
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool Value, TFont* Default);
    // Copies colour, font and both flags, without repainting.
    virtual void Assign(const TGroupLookVz& Source);

protected:
    void Invalidate() const {
        if (FInvalidate) FInvalidate();
    }
    void ClearParentFont() { FParentFont = false; }
    void SetOwnColor(TColor Value) { FColor = Value; }

private:
    std::function<void()> FInvalidate;
    TColor FColor = GroupWindowColorVz;
    bool FParentColor = true;
    bool FParentFont = true;
};

// The look members of a part of the grouping models (the grouping object, a level, a footer, a
// footer's column item) over its TGroupLookVz: its colour and font, or its parent's while
// ParentColor / ParentFont. The part D answers ParentLookColor() and ParentLookFont(), what it
// shows while it follows its parent.
template <class D>
class TGroupLookPartVz {
public:
    TColor Color() const { return FLook->Color(Self().ParentLookColor()); }
    void SetColor(TColor Value) { FLook->SetColor(Value); }
    bool ParentColor() const { return FLook->ParentColor(); }
    void SetParentColor(bool Value) { FLook->SetParentColor(Value); }
    TFont* Font() { return FLook->Font(Self().ParentLookFont()); }
    void SetFont(TFont* Value) { FLook->SetFont(Value); }
    // The font as the streams see it.
    TPersistent* FontObject() { return FLook->FontObject(Self().ParentLookFont()); }
    void SetFontObject(TPersistent* Value) { FLook->SetFontObject(Value); }
    bool ParentFont() const { return FLook->ParentFont(); }
    void SetParentFont(bool Value) { FLook->SetParentFont(Value, Self().ParentLookFont()); }

protected:
    // The look the grouping object makes for itself and its parts (nil until the part sets it).
    explicit TGroupLookPartVz(std::unique_ptr<TGroupLookVz> Look = nullptr) : FLook(std::move(Look)) {}
    ~TGroupLookPartVz() = default;
    TGroupLookPartVz(const TGroupLookPartVz&) = delete;
    TGroupLookPartVz& operator=(const TGroupLookPartVz&) = delete;
    TGroupLookVz& Look() const { return *FLook; }
    void SetLook(std::unique_ptr<TGroupLookVz> Look) { FLook = std::move(Look); }

private:
    const D& Self() const { return static_cast<const D&>(*this); }
    std::unique_ptr<TGroupLookVz> FLook;
};
