/*
 * Loads the built plug-in binary with a dynamic library, runs its entry function and asks its
 * factory for a processor and an edit controller. The constructor does all the setting up and the
 * destructor undoes it in reverse, so a test holds the module open for just as long as the object
 * lives. Tests work through the two public pointers, and through the helpers that look up further
 * interfaces or the program change parameter. A failed step is recorded as a test failure and ends
 * construction early.
 */
#pragma once

#include "HostedPlugin.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <cstring>
#include <optional>

namespace velmora::testing
{

// The built VST3 module opened as a host's own loader opens it, with its processor and its edit
// controller made and connected to each other, and no JUCE hosting in between: for what only the
// plug-in's own answers show, such as a text it refused.
class Vst3Module
{
public:
    // ADD_FAILURE records the failure without throwing, so the object still exists after an early
    // return. A test must check the pointers it needs before using them.
    Vst3Module()
    {
        if (! library.open (builtVst3Binary().getFullPathName()))
        {
            ADD_FAILURE() << "cannot open " << builtVst3Binary().getFullPathName();
            return;
        }

        // A module's entry and exit functions have other names and arguments on each system.
#if JUCE_WINDOWS
        auto* entry = reinterpret_cast<bool (*)()> (library.getFunction ("InitDll"));
        exit = reinterpret_cast<bool (*)()> (library.getFunction ("ExitDll"));
        entered = entry != nullptr && entry();
#else
        auto* entry = reinterpret_cast<bool (*) (void*)> (library.getFunction ("ModuleEntry"));
        exit = reinterpret_cast<bool (*)()> (library.getFunction ("ModuleExit"));
        // Here the entry function takes the handle of the loaded library, while the Windows one
        // takes no argument.
        entered = entry != nullptr && entry (library.getNativeHandle());
#endif
        auto* getFactory =
            reinterpret_cast<Steinberg::IPluginFactory* (*) ()> (library.getFunction ("GetPluginFactory"));
        if (! entered || exit == nullptr || getFactory == nullptr)
        {
            ADD_FAILURE() << "the module has no entry, exit or factory";
            return;
        }

        // The factory's reference is taken over without adding another, so the smart pointer's
        // release balances it.
        factory = Steinberg::owned (getFactory());
        component = create<Steinberg::Vst::IComponent> (kVstAudioEffectClass, Steinberg::Vst::IComponent_iid);
        controller =
            create<Steinberg::Vst::IEditController> (kVstComponentControllerClass, Steinberg::Vst::IEditController_iid);
        if (component == nullptr || controller == nullptr)
        {
            ADD_FAILURE() << "the factory made no processor or no edit controller";
            return;
        }

        component->initialize (nullptr);
        controller->initialize (nullptr);
        componentPoint = query<Steinberg::Vst::IConnectionPoint> (component, Steinberg::Vst::IConnectionPoint_iid);
        controllerPoint = query<Steinberg::Vst::IConnectionPoint> (controller, Steinberg::Vst::IConnectionPoint_iid);
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            // Each side is told of the other, since one call only gives one of them its peer.
            componentPoint->connect (controllerPoint);
            controllerPoint->connect (componentPoint);
        }
    }

    // The order matters: disconnect, release the connection points, terminate, release the objects
    // and the factory, and only then call the exit function. A reference released later would run
    // module code after its exit.
    ~Vst3Module()
    {
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
        componentPoint = nullptr;
        controllerPoint = nullptr;
        if (controller != nullptr)
            controller->terminate();
        if (component != nullptr)
            component->terminate();
        controller = nullptr;
        component = nullptr;
        factory = nullptr;
        // Runs only after an entry that succeeded, so the two calls stay paired.
        if (entered && exit != nullptr)
            exit();
    }

    // One of the interfaces the processor (or the controller) has, or null.
    template <typename Interface>
    static Steinberg::IPtr<Interface> query (Steinberg::FUnknown* object, const Steinberg::TUID iid)
    {
        // A successful queryInterface has already added a reference for the caller, which the
        // returned pointer takes over.
        Interface* found = nullptr;
        if (object == nullptr
            || object->queryInterface (iid, reinterpret_cast<void**> (&found)) != Steinberg::kResultOk)
            return nullptr;
        return Steinberg::owned (found);
    }

    // The program change the wrapper adds, as the edit controller describes it.
    std::optional<Steinberg::Vst::ParameterInfo> programChange() const
    {
        // The null check sits in the loop condition, so without a controller the result is simply
        // empty.
        for (Steinberg::int32 i = 0; controller != nullptr && i < controller->getParameterCount(); ++i)
        {
            Steinberg::Vst::ParameterInfo info {};
            if (controller->getParameterInfo (i, info) == Steinberg::kResultOk
                && (info.flags & Steinberg::Vst::ParameterInfo::kIsProgramChange) != 0)
                return info;
        }
        return std::nullopt;
    }

    Steinberg::IPtr<Steinberg::Vst::IComponent> component;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controller;

private:
    // Returns the first class of the category that can be made with the wanted interface. A class
    // that fails is passed over and the search goes on; null means none was left. The factory must
    // be set first.
    template <typename Interface>
    Steinberg::IPtr<Interface> create (const char* category, const Steinberg::TUID iid)
    {
        for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
        {
            Steinberg::PClassInfo info;
            if (factory->getClassInfo (i, &info) != Steinberg::kResultOk || std::strcmp (info.category, category) != 0)
                continue;

            Interface* made = nullptr;
            if (factory->createInstance (info.cid, iid, reinterpret_cast<void**> (&made)) == Steinberg::kResultOk)
                return Steinberg::owned (made);
        }
        return nullptr;
    }

    // Declared first, so destroyed last: the code stays loaded until the other members are gone.
    juce::DynamicLibrary library;
    bool entered = false;
    bool (*exit)() = nullptr;
    Steinberg::IPtr<Steinberg::IPluginFactory> factory;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> componentPoint, controllerPoint;
};

} // namespace velmora::testing
