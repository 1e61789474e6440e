# The JUCE modules are compiled once, into velmora_juce, and shared by the plug-in, the tests,
# the tools and the benchmarks. Whatever links it sees the module headers and settings.

add_library(velmora_juce STATIC)

target_link_libraries(velmora_juce
    PRIVATE
        juce::juce_audio_basics
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_audio_utils
        juce::juce_core
        juce::juce_data_structures
        juce::juce_events
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
    PUBLIC
        juce::juce_recommended_config_flags
        PkgConfig::VELMORA_SYSTEM_LIBS)

target_compile_definitions(velmora_juce
    PUBLIC
        JUCE_USE_OGGVORBIS=0
        JUCE_USE_FLAC=0
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_PLUGINHOST_VST3=1
        JUCE_MODAL_LOOPS_PERMITTED=1
    INTERFACE
        $<TARGET_PROPERTY:velmora_juce,COMPILE_DEFINITIONS>)

target_include_directories(velmora_juce SYSTEM
    INTERFACE
        $<TARGET_PROPERTY:velmora_juce,INCLUDE_DIRECTORIES>)

set_target_properties(velmora_juce PROPERTIES
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)

# JUCE opens the X11 libraries at run time and unloads them at shutdown, which leaves the leak
# checker looking at memory of libraries that are gone. Checked builds link them, so they stay.
if(VELMORA_SANITIZE)
    pkg_check_modules(VELMORA_X11 REQUIRED IMPORTED_TARGET x11 xext xcursor xinerama xrandr xrender)
    target_link_libraries(velmora_juce PUBLIC PkgConfig::VELMORA_X11)
endif()

# The one JUCE unit with a known fault of JUCE's own that our tests reach; see the list for why.
if(VELMORA_SANITIZE STREQUAL "address")
    set_source_files_properties(${JUCE_MODULES_DIR}/juce_graphics/juce_graphics.cpp PROPERTIES
        COMPILE_OPTIONS "-fsanitize-ignorelist=${PROJECT_SOURCE_DIR}/cmake/sanitizer-ignore.txt")
endif()

