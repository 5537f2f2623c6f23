/*
 * Copies a target object's values into a record by asking the object for one interface after
 * another. ReadQBKTarget takes the common values first, then looks for a reflector and, failing
 * that, for a probe or scanner interface; the first that answers decides the probe type and ends
 * the search. Values that sit in objects of their own are fetched by the small templates, which
 * take the getter as a callable. The selected face and tip are passed on to ReadFace and ReadTip.
 */
#include "trackers/qbk/qbk_target_reader.h"

#include <array>
#include <utility>

#include "movers/probes/current_probe.h"
#include "trackers/qbk/com_calls.h"

namespace {

// What `read` gives of the object that `get` hands out as its `iid` interface.
template <class Interface, class T, class Get>
T ReadThrough(Get get, const qbk::Guid& iid, qbk::HResult (Interface::*read)(T*), const char* what)
{
    // Interface and T are deduced from the member pointer: &qbk::IValue::get_Value makes them
    // IValue and the type of its number. `object` holds the interface until the read is done; the
    // raw pointer is taken because ->* does not go through the smart pointer's operator->.
    const auto object = GetInterface<Interface>(get, iid, what);
    T value{};
    CheckCall((object.Get()->*read)(&value), what);
    return value;
}

// The number of the value object that `get` hands out.
template <class Get>
double ReadTargetValueObject(Get get, const char* what)
{
    return ReadThrough(get, qbk::IID_TargetValue, &qbk::IValue::get_Value, what);
}

// The identifier of the identification object that `get` hands out.
template <class Get>
int32_t ReadIdentifier(Get get, const char* what)
{
    return ReadThrough(get, qbk::IID_Identification, &qbk::IIdentification::get_Identifier, what);
}

// The selected element of the collection that `get` hands out; empty when none is selected.
template <class Get>
cComPtr<qbk::IUnknown> SelectedOf(Get get, const qbk::Guid& collectionIid, const char* what)
{
    const auto collection = GetInterface<qbk::ISelectedElement>(get, collectionIid, what);
    cComPtr<qbk::IUnknown> selected;
    // A call that succeeds without handing out an element leaves `selected` null, which the caller
    // takes as nothing selected and not as a failure.
    CheckCall(collection->get_Selected(selected.Put()), what);
    return selected;
}

void ReadFace(qbk::IUnknown* object, sQBKTarget& record)
{
    const auto face = AsInterface<qbk::IFace>(object, qbk::IID_Face, "Face");
    std::u16string text;
    CheckCall(face->get_Text(&text), "Face.Text");
    record.Set(&sQBKTarget::mFaceText, text);
    // The id sits in an object of its own, so a further interface is fetched for it after the text
    // is already set.
    record.Set(&sQBKTarget::mFaceId,
               ReadIdentifier([&](qbk::IUnknown** o) { return face->get_Identification(o); }, "Face.Id"));
    double value = 0;
    CheckCall(face->get_Value(&value), "Face.Value");
    record.Set(&sQBKTarget::mFaceValue, value);
}

void ReadTip(qbk::IUnknown* object, sQBKTarget& record)
{
    const auto tip = AsInterface<qbk::ITip>(object, qbk::IID_Tip, "Tip");
    const auto text = [&](auto get, const char* what) {
        std::u16string value;
        CheckCall((tip.Get()->*get)(&value), what);
        return value;
    };
    record.Set(&sQBKTarget::mTipText, text(&qbk::ITip::get_Text, "Tip.Text"));
    int32_t kind = 0;
    CheckCall(tip->get_Kind(&kind), "Tip.Kind");
    record.Set(&sQBKTarget::mTipKind, kind);
    record.Set(&sQBKTarget::mTipIdentifier, text(&qbk::ITip::get_Identifier, "Tip.Identifier"));
    record.Set(&sQBKTarget::mTipName, text(&qbk::ITip::get_Name, "Tip.Name"));
    record.Set(&sQBKTarget::mTipText3, text(&qbk::ITip::get_Text3, "Tip.Text3"));
    record.Set(&sQBKTarget::mTipText4, text(&qbk::ITip::get_Text4, "Tip.Text4"));
    double value = 0;
    CheckCall(tip->get_Value(&value), "Tip.Value");
    record.Set(&sQBKTarget::mTipValue, value);
    record.Set(
        &sQBKTarget::mTipDiameter,
        ReadTargetValueObject([&](qbk::IUnknown** o) { return tip->get_Diameter(o); }, "Tip.Diameter"));
    record.Set(&sQBKTarget::mTipValue2,
               ReadTargetValueObject([&](qbk::IUnknown** o) { return tip->get_Value2(o); }, "Tip.Value2"));
}

}  // namespace

void ReadQBKTarget(qbk::IUnknown* object, sQBKTarget& record)
{
    const auto target = AsInterface<qbk::ITarget>(object, qbk::IID_Target, "Target");
    const auto text = [&](qbk::HResult (qbk::ITarget::*get)(std::u16string*), const char* what) {
        std::u16string value;
        CheckCall((target.Get()->*get)(&value), what);
        return value;
    };
    record.Set(&sQBKTarget::mTargetText, text(&qbk::ITarget::get_Text, "Target.Text"));
    record.Set(&sQBKTarget::mIdentifier, text(&qbk::ITarget::get_Guid, "Target.Guid"));
    record.Set(&sQBKTarget::mName, text(&qbk::ITarget::get_Name, "Target.Name"));
    record.Set(&sQBKTarget::mTargetText2, text(&qbk::ITarget::get_Text2, "Target.Text2"));
    double value = 0;
    CheckCall(target->get_Value(&value), "Target.Value");
    record.Set(&sQBKTarget::mTargetValue, value);

    cComPtr<qbk::IReflector> reflector;
    // Asked with QueryInterface itself and not through AsInterface, since a refusal is a normal
    // answer here and leads on to the probe kinds.
    if (object->QueryInterface(qbk::IID_Reflector, reinterpret_cast<void**>(reflector.Put())) == qbk::S_Ok &&
        reflector) {
        record.Set(&sQBKTarget::mProbeType, static_cast<int32_t>(PROBE_TYPE_TRACKER_0));
        // The binary form sends the slot 14 value first, then the slot 13 one.
        record.Set(&sQBKTarget::mReflectorValue1,
                   ReadTargetValueObject([&](qbk::IUnknown** o) { return reflector->get_Value2(o); },
                                         "Reflector.Value2"));
        record.Set(&sQBKTarget::mReflectorValue2,
                   ReadTargetValueObject([&](qbk::IUnknown** o) { return reflector->get_Value1(o); },
                                         "Reflector.Value1"));
        // An object that answers as a reflector is not asked for the probe kinds, and its number,
        // face and tip fields stay as they were.
        return;
    }
    // The order matters when an object answers to more than one of these: the second kind is tried
    // before the first, and the scanner last.
    const std::array<std::pair<qbk::Guid, int32_t>, 3> kinds = {
        {{qbk::IID_ProbeSecondKind, PROBE_TYPE_TRACKER_3},
         {qbk::IID_ProbeFirstKind, PROBE_TYPE_TRACKER_1},
         {qbk::IID_ScannerTarget, PROBE_TYPE_TRACKER_SCANNER}}};
    for (const auto& [iid, type] : kinds) {
        cComPtr<qbk::IProbeTarget> probe;
        if (object->QueryInterface(iid, reinterpret_cast<void**>(probe.Put())) != qbk::S_Ok || !probe)
            continue;
        record.Set(&sQBKTarget::mProbeType, type);
        std::u16string number;
        CheckCall(probe->get_NumberText(&number), "Probe.NumberText");
        record.Set(&sQBKTarget::mProbeNumberText, number);
        record.Set(
            &sQBKTarget::mProbeKind,
            ReadIdentifier([&](qbk::IUnknown** o) { return probe->get_Identification(o); }, "Probe.Id"));
        // Both selections are fetched before either is read, so a failing tip collection raises
        // before this call has set a face field.
        const auto face = SelectedOf([&](qbk::IUnknown** o) { return probe->get_FaceCollection(o); },
                                     qbk::IID_FaceCollection, "Probe.Faces");
        const auto tip = SelectedOf([&](qbk::IUnknown** o) { return probe->get_TipCollection(o); },
                                    qbk::IID_TipCollection, "Probe.Tips");
        // Face and tip are independent: without a selected face the tip is still read, and the
        // fields of the missing part keep their former values.
        if (face) ReadFace(face.Get(), record);
        if (tip) ReadTip(tip.Get(), record);
        return;
    }
}
