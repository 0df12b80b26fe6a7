/*
 * Keeps the registry that pairs target classes with their property interceptors, and stands in for
 * a form while its placement is stored or read back. The form interceptor copies the form's
 * bounds, state and active control into its fields when it is made. Its getters for the bounds ask
 * the form itself, while Readed takes the fields, rescales them to the current screen resolution
 * and applies them to the form. Readed therefore has to run after the stored values have been set.
 */
#include "grid/base/propstorevz.h"

#include "grid/core/gridenvvz.h"
#include "platform/rtl/sysutils.h"

#include <cmath>

// ---- interceptor registry -----------------------------------------------------------------------

namespace {
// Two parallel lists: the same index in both makes one pair, so they must be added to and erased
// from together.
struct TInterceptorRegistry {
    std::vector<TClass> InterceptorClasses;
    std::vector<TClass> TargetClasses;
    TInterceptorRegistry() {
        // The unit's own registration.
        TargetClasses.push_back(TCustomForm::StaticClass());
        InterceptorClasses.push_back(TFormStoragePropertyInterceptor::StaticClass());
    }
};

// A value of the grid environment.
TInterceptorRegistry& Registry() { return GridEnvironmentVz().Part<TGridEnvironmentValuesVz<TInterceptorRegistry>>(); }
}  // namespace

void RegisterClassPropertyInterceptorVz(TClass TargetClass, TClass InterceptorClass) {
    TInterceptorRegistry& r = Registry();
    // Runs from the end so that erasing an entry does not shift those still to be visited. An
    // earlier pair for the target is dropped, so a target has one interceptor, the latest, and its
    // pair moves to the end.
    for (int i = static_cast<int>(r.TargetClasses.size()) - 1; i >= 0; --i) {
        if (r.TargetClasses[static_cast<std::size_t>(i)] != TargetClass) continue;
        r.TargetClasses.erase(r.TargetClasses.begin() + i);
        r.InterceptorClasses.erase(r.InterceptorClasses.begin() + i);
    }
    r.TargetClasses.push_back(TargetClass);
    r.InterceptorClasses.push_back(InterceptorClass);
}

std::vector<std::pair<TClass, TClass>> RegisteredClassPropertyInterceptorsVz() {
    TInterceptorRegistry& r = Registry();
    std::vector<std::pair<TClass, TClass>> pairs;
    for (std::size_t i = 0; i < r.TargetClasses.size(); ++i) pairs.emplace_back(r.TargetClasses[i], r.InterceptorClasses[i]);
    return pairs;
}

// ---- TStoragePropertyInterceptor ----------------------------------------------------------------

TStoragePropertyInterceptor::TStoragePropertyInterceptor(TObject* ATarget) {
    // Just one of the two members receives the target; a null target goes to FTarget.
    if (ATarget && ATarget->Is<TComponent>()) FTargetComponent = static_cast<TComponent*>(ATarget);
    else FTarget = ATarget;
}

// ---- TFormStoragePropertyInterceptor ------------------------------------------------------------

namespace {
// The framework's MulDiv: Number * Numerator / Denominator, rounded to the nearest integer
// (halves away from zero).
int MulDivVz(int Number, int Numerator, int Denominator) {
    // The product is formed in 64 bits, so large values do not overflow before the division. The
    // denominator must not be 0, which Readed ensures by its own test. For example 5 * 1 / 2 gives
    // 3, and -5 gives -3.
    const long long p = static_cast<long long>(Number) * Numerator;
    const long double q = static_cast<long double>(p) / Denominator;
    return static_cast<int>(std::llround(q));
}

// The form's placement as it is when the form is in its normal state. The form keeps its bounds
// as the normal placement on this platform, also while it is shown maximised or minimised.
TRect NormalPlacement(TCustomForm* Form) {
    return Form->BoundsRect();
}

void SetNormalPlacement(TCustomForm* Form, const TRect& R) {
    const TWindowState state = Form->WindowState();
    Form->SetBounds(R.Left, R.Top, R.Width(), R.Height());
    // SetBounds may bring a maximised or minimised form back to normal, so the former state is put
    // back if it changed.
    if (Form->WindowState() != state) Form->SetWindowState(state);
}
}  // namespace

TFormStoragePropertyInterceptor::TFormStoragePropertyInterceptor(TObject* ATarget) : TStoragePropertyInterceptor(ATarget) {
    // Starting from the form's present values means that a property absent from the store leaves
    // that part of the placement as it was.
    if (TCustomForm* form = Form()) {
        const TRect r = NormalPlacement(form);
        FLeft = r.Left;
        FTop = r.Top;
        FWidth = r.Width();
        FHeight = r.Height();
        FWindowState = form->WindowState();
        FActiveControl = form->ActiveControl();
    }
    FPixelsPerInch = Screen->PixelsPerInch();
}

void TFormStoragePropertyInterceptor::Published(TPublished<TFormStoragePropertyInterceptor>& P) {
    using I = TFormStoragePropertyInterceptor;
    P.Component("ActiveControl", &I::ActiveControl, &I::SetActiveControl).Stored(false);
    P.Integer("Height", &I::Height, &I::SetHeight).NoDefault();
    P.Integer("Left", &I::Left, &I::SetLeft).NoDefault();
    // Published with the bounds because Readed needs the resolution they were saved at.
    P.Integer("PixelsPerInch", &I::PixelsPerInch, &I::SetPixelsPerInch).NoDefault();
    P.Integer("Top", &I::Top, &I::SetTop).NoDefault();
    P.Integer("Width", &I::Width, &I::SetWidth).NoDefault();
    P.Enum("WindowState", &I::WindowState, &I::SetWindowState, WindowStateNames).Stored(false);
}

TCustomForm* TFormStoragePropertyInterceptor::Form() const {
    TObject* t = Target();
    // Null for a target that is no form, so callers test the result; the getters below then answer
    // 0.
    return t && t->Is<TCustomForm>() ? static_cast<TCustomForm*>(t) : nullptr;
}

int TFormStoragePropertyInterceptor::Left() const {
    TCustomForm* f = Form();
    return f ? NormalPlacement(f).Left : 0;
}

int TFormStoragePropertyInterceptor::Top() const {
    TCustomForm* f = Form();
    return f ? NormalPlacement(f).Top : 0;
}

int TFormStoragePropertyInterceptor::Width() const {
    TCustomForm* f = Form();
    return f ? NormalPlacement(f).Width() : 0;
}

int TFormStoragePropertyInterceptor::Height() const {
    TCustomForm* f = Form();
    return f ? NormalPlacement(f).Height() : 0;
}

void TFormStoragePropertyInterceptor::Readed() {
    TStoragePropertyInterceptor::Readed();
    // A placement stored without a resolution is taken as it is.
    if (FPixelsPerInch > 0) {
        const int ppi = Screen->PixelsPerInch();
        // Bounds saved at 96 and read at 120 grow by a quarter: a height of 400 becomes 500. At
        // equal resolutions the values stay the same.
        FHeight = MulDivVz(FHeight, ppi, FPixelsPerInch);
        FLeft = MulDivVz(FLeft, ppi, FPixelsPerInch);
        FTop = MulDivVz(FTop, ppi, FPixelsPerInch);
        FWidth = MulDivVz(FWidth, ppi, FPixelsPerInch);
    }
    TCustomForm* form = Form();
    if (!form) return;
    // The state is set before the bounds, because the choice between the two ways of setting them
    // below depends on it.
    form->SetWindowState(FWindowState);
    form->SetActiveControl(FActiveControl);
    if (form->WindowState() != wsNormal) SetNormalPlacement(form, TRect(FLeft, FTop, FLeft + FWidth, FTop + FHeight));
    else form->SetBounds(FLeft, FTop, FWidth, FHeight);
    // A centring position would move the form away from the restored place, so it gives way to
    // poDesigned. In the designer, or without FPosPresent, the position setting is kept.
    if ((form->Position() == poScreenCenter || form->Position() == poDesktopCenter) &&
        !form->ComponentState().Contains(csDesigning) && FPosPresent)
        form->SetPosition(poDesigned);
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TStoragePropertyInterceptor::~TStoragePropertyInterceptor() = default;
