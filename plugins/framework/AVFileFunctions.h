/*
 * Binds a plug-in's exported functions into one struct of typed pointers by walking a fixed table
 * of export names. Each table row pairs a name, whether a plug-in must have it, and a store
 * function made for one struct field. BindAVFileFunctions clears the struct and asks the caller's
 * lookup for each name in table order. It stores whatever address comes back through that row's
 * store function and collects the mandatory names that came back null. The struct holds only the
 * pointers, so a host checks the returned list before calling through them.
 */
#pragma once

// A host's view of one loaded plug-in: every export of the contract as a
// function pointer, and the table that binds them by name. A host that binds
// only the mandatory exports leaves the optional slots null.

#include "AVFileContract.h"

#include <type_traits>
#include <vector>

// Twenty-three slots, one per row of kExports; a slot stays null when its export was skipped or
// not found, so a caller tests the optional ones before calling.
struct AVFileFunctions
{
    PFN_AVFILE_Initialize Initialize = nullptr;
    PFN_AVFILE_UnInitialize UnInitialize = nullptr;
    PFN_AVFILE_CheckFileName CheckFileName = nullptr;
    PFN_AVFILE_CheckFolder CheckFolder = nullptr;
    PFN_AVFILE_SearchDay SearchDay = nullptr;
    PFN_AVFILE_SearchFile SearchFile = nullptr;
    PFN_AVFILE_SearchAlarmFile SearchAlarmFile = nullptr;
    PFN_AVFILE_SearchEvent SearchEvent = nullptr;
    PFN_AVFILE_FEOpenFile FEOpenFile = nullptr;
    PFN_AVFILE_FECloseFile FECloseFile = nullptr;
    PFN_AVFILE_FEGetWaveFormat FEGetWaveFormat = nullptr;
    PFN_AVFILE_FEGetFileInfo FEGetFileInfo = nullptr;
    PFN_AVFILE_FEGetIOName FEGetIOName = nullptr;
    PFN_AVFILE_FEGetTerminalInfo FEGetTerminalInfo = nullptr;
    PFN_AVFILE_FEGetVideoDecode FEGetVideoDecode = nullptr;
    PFN_AVFILE_FESeekBegin FESeekBegin = nullptr;
    PFN_AVFILE_FEReadFrame FEReadFrame = nullptr;
    PFN_AVFILE_FESeekIFrame FESeekIFrame = nullptr;
    PFN_AVFILE_FEBackwardIFrame FEBackwardIFrame = nullptr;
    PFN_AVFILE_FEForwardIFrame FEForwardIFrame = nullptr;
    PFN_AVFILE_CheckWaterMark CheckWaterMark = nullptr;
    PFN_AVFILE_FECopyFile FECopyFile = nullptr;
    PFN_AVFILE_FESeparationFile FESeparationFile = nullptr;
};

namespace avfile_binding {

// Slot is a pointer to one of the struct's members, and each instantiation is a plain function
// with one shared signature, so every row of kExports can hold its setter in one field type; the
// cast gives the address that member's exact function-pointer type.
template <auto Slot>
void Store(AVFileFunctions& functions, void* address)
{
    functions.*Slot = reinterpret_cast<std::remove_reference_t<decltype(functions.*Slot)>>(address);
}

struct ExportSlot
{
    const char* name;
    bool mandatory; // every plug-in has it
    void (*store)(AVFileFunctions&, void*);
};

// Four rows are optional (alarm file search, video decode, copy, separation) and the other
// nineteen mandatory; row order sets the order of lookups and of names in the missing list.
inline constexpr ExportSlot kExports[] = {
    {"AVFILE_Initialize", true, Store<&AVFileFunctions::Initialize>},
    {"AVFILE_UnInitialize", true, Store<&AVFileFunctions::UnInitialize>},
    {"AVFILE_CheckFileName", true, Store<&AVFileFunctions::CheckFileName>},
    {"AVFILE_CheckFolder", true, Store<&AVFileFunctions::CheckFolder>},
    {"AVFILE_SearchDay", true, Store<&AVFileFunctions::SearchDay>},
    {"AVFILE_SearchFile", true, Store<&AVFileFunctions::SearchFile>},
    {"AVFILE_SearchAlarmFile", false, Store<&AVFileFunctions::SearchAlarmFile>},
    {"AVFILE_SearchEvent", true, Store<&AVFileFunctions::SearchEvent>},
    {"AVFILE_FEOpenFile", true, Store<&AVFileFunctions::FEOpenFile>},
    {"AVFILE_FECloseFile", true, Store<&AVFileFunctions::FECloseFile>},
    {"AVFILE_FEGetWaveFormat", true, Store<&AVFileFunctions::FEGetWaveFormat>},
    {"AVFILE_FEGetFileInfo", true, Store<&AVFileFunctions::FEGetFileInfo>},
    {"AVFILE_FEGetIOName", true, Store<&AVFileFunctions::FEGetIOName>},
    {"AVFILE_FEGetTerminalInfo", true, Store<&AVFileFunctions::FEGetTerminalInfo>},
    {"AVFILE_FEGetVideoDecode", false, Store<&AVFileFunctions::FEGetVideoDecode>},
    {"AVFILE_FESeekBegin", true, Store<&AVFileFunctions::FESeekBegin>},
    {"AVFILE_FEReadFrame", true, Store<&AVFileFunctions::FEReadFrame>},
    {"AVFILE_FESeekIFrame", true, Store<&AVFileFunctions::FESeekIFrame>},
    {"AVFILE_FEBackwardIFrame", true, Store<&AVFileFunctions::FEBackwardIFrame>},
    {"AVFILE_FEForwardIFrame", true, Store<&AVFileFunctions::FEForwardIFrame>},
    {"AVFILE_CheckWaterMark", true, Store<&AVFileFunctions::CheckWaterMark>},
    {"AVFILE_FECopyFile", false, Store<&AVFileFunctions::FECopyFile>},
    {"AVFILE_FESeparationFile", false, Store<&AVFileFunctions::FESeparationFile>},
};

} // namespace avfile_binding

// Binds every export that `lookup(name)` (answering void*) finds, or with
// `mandatoryOnly` only the mandatory ones. Answers the mandatory names the
// plug-in lacks.
template <typename Lookup>
std::vector<const char*> BindAVFileFunctions(AVFileFunctions& functions, bool mandatoryOnly, Lookup&& lookup)
{
    // Cleared first so that, with mandatoryOnly, slots bound by an earlier call do not survive.
    functions = AVFileFunctions{};
    std::vector<const char*> missing;
    for (const avfile_binding::ExportSlot& slot : avfile_binding::kExports) {
        if (mandatoryOnly && !slot.mandatory) continue;
        void* address = lookup(slot.name);
        // Stored even when null, so a failed lookup leaves its slot null rather than an earlier
        // value.
        slot.store(functions, address);
        // An absent optional export is not reported; an empty result means every mandatory export
        // was found.
        if (address == nullptr && slot.mandatory) missing.push_back(slot.name);
    }
    return missing;
}
