# The plug-in: the VST3 bundle "QLM Velmora.vst3", the LV2 bundle "QLM Velmora.lv2" (not on Windows)
# and a Standalone app around the same processor. The target Velmora holds only the entry point,
# which hands the processor its editor. JUCE itself comes compiled from velmora_juce_core and
# velmora_juce_gui (through velmora_core), so no juce:: module is linked here, and the wrappers take
# their headers and settings from the PUBLIC link.

if(WIN32)
    set(VELMORA_FORMATS VST3 Standalone)
else()
    set(VELMORA_FORMATS VST3 LV2 Standalone)
    include(${CMAKE_CURRENT_LIST_DIR}/VelmoraLv2Wrapper.cmake)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/VelmoraVst3Wrapper.cmake)

# The LV2 plug-in's identity: hosts key songs by it, so it never changes.
set(VELMORA_LV2_URI "https://quillmere.example/plugins/velmora")

juce_add_plugin(Velmora
    PRODUCT_NAME "QLM Velmora"
    PLUGIN_NAME "QLM Velmora"
    COMPANY_NAME "Quillmere"
    COMPANY_WEBSITE "https://quillmere.example"
    BUNDLE_ID com.quillmere.velmora
    VERSION 1.1.0
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT TRUE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    PLUGIN_MANUFACTURER_CODE Qlmr
    PLUGIN_CODE QlVm
    VST3_CATEGORIES Instrument Drum
    LV2URI "${VELMORA_LV2_URI}"
    FORMATS ${VELMORA_FORMATS}
    COPY_PLUGIN_AFTER_BUILD FALSE)

target_sources(Velmora PRIVATE src/PluginEntry.cpp)

# No VST2 predecessor to replace, and incoming MIDI is ignored, so the wrapper must not publish its
# 2048 MIDI-controller stand-in parameters. Every unit of the plug-in sees the LV2 address, not only
# the LV2 wrapper: Debian's JUCE warns about a missing one.
target_compile_definitions(Velmora PUBLIC
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS=0
    JucePlugin_LV2URI="${VELMORA_LV2_URI}")

target_link_libraries(Velmora PUBLIC velmora_core PRIVATE velmora_warnings)

# A sanitized plug-in takes the sanitizer's runtime from the host process that loads it, so its
# symbols stay undefined in the module itself.
if(VELMORA_SANITIZE)
    target_link_options(Velmora_VST3 PRIVATE -Wl,-z,undefs)
    target_link_options(Velmora_LV2 PRIVATE -Wl,-z,undefs)
endif()

# JUCE's LV2 wrapper has a known fault of its own that the LV2 host test reaches; see the list.
if(VELMORA_SANITIZE STREQUAL "address")
    set_source_files_properties(${VELMORA_LV2_WRAPPER}
        PROPERTIES COMPILE_OPTIONS "-fsanitize-ignorelist=${PROJECT_SOURCE_DIR}/cmake/sanitizer-ignore.txt")
endif()
