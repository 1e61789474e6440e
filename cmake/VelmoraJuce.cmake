# The JUCE modules are compiled once, into two static libraries shared by the plug-in, the tests,
# the tools and the benchmarks:
#   velmora_juce_core  what sound and files need: core, events, audio basics and formats;
#   velmora_juce_gui   graphics, windows, plug-in hosting and wrapping, on top of the core.
# Loop, engine and export link only the core, so velmora-render carries no fonts or X11.
# Whatever links one of them sees its module headers and settings.

set(VELMORA_JUCE_SETTINGS
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_FLAC=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_MODAL_LOOPS_PERMITTED=1)

function(velmora_add_juce_library name)
    add_library(${name} STATIC)
    target_link_libraries(${name} PRIVATE ${ARGN} PUBLIC juce::juce_recommended_config_flags)
    target_compile_definitions(${name}
        PUBLIC ${VELMORA_JUCE_SETTINGS}
        INTERFACE $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
    target_include_directories(${name} SYSTEM INTERFACE $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
    set_target_properties(${name} PROPERTIES
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
endfunction()

velmora_add_juce_library(velmora_juce_core
    juce::juce_core
    juce::juce_events
    juce::juce_audio_basics
    juce::juce_audio_formats)

# The GUI library lives in a folder of its own: there the core modules' sources, which its JUCE
# modules bring along, are marked as compiled already.
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/juce-gui ${CMAKE_BINARY_DIR}/juce-gui)
