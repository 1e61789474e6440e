# JUCE 7.0.5's LV2 wrapper, mended where it loses what real hosts send (cmake/juce-lv2-wrapper.patch):
#   - the song position: it read only time:beat, which Ardour never sends (it sends the bar and the
#     beat within it) and Qtractor sends as the beat within the bar, and forgot the position after
#     every block, though hosts may send one only when it changes; now the bar and the beat within
#     it place the song where they are sent, time:beat only where it agrees with them, and the last
#     position moves on at its speed and tempo until the next;
#   - the values hosts show: it made the parameters patch properties, whose values a host learns
#     only from patch:Set messages, and Ardour 7.3 shows none it is sent (its controls read 0); now
#     they are control input ports, which every host shows, automates and saves. The host owns what
#     a port holds, so a port's value is taken only when the host changes it; the factory loops'
#     presets carry their ports' values; the window writes the plug-in's own changes (an edit,
#     RANDOM, a step back) to the host's ports, with touch at each edit's start and end;
#   - the metadata hosts read: choice parameters' scale points carried normalised values beside a
#     range in the parameter's own units, and an empty maintainer address pointed at the bundle's
#     own file.
# Debian's JUCE is left as it is: the wrapper's one source file is copied into the build folder, the
# patch applied to the copy, and the LV2 plug-in compiles the copy in place of the original. A JUCE
# the patch does not fit stops the configure step.

set(VELMORA_LV2_WRAPPER_ORIGINAL "${JUCE_MODULES_DIR}/juce_audio_plugin_client/LV2/juce_LV2_Client.cpp")
set(VELMORA_LV2_WRAPPER_PATCH "${CMAKE_CURRENT_LIST_DIR}/juce-lv2-wrapper.patch")
set(VELMORA_LV2_WRAPPER "${CMAKE_BINARY_DIR}/juce-lv2-wrapper/juce_LV2_Client.cpp")

find_program(VELMORA_PATCH_PROGRAM patch REQUIRED)
set(patching_dir "${CMAKE_BINARY_DIR}/juce-lv2-wrapper/patching")
file(REMOVE_RECURSE "${patching_dir}")
file(MAKE_DIRECTORY "${patching_dir}")
file(COPY_FILE "${VELMORA_LV2_WRAPPER_ORIGINAL}" "${patching_dir}/juce_LV2_Client.cpp")
execute_process(
    COMMAND "${VELMORA_PATCH_PROGRAM}" --quiet --forward --batch -p1 -i "${VELMORA_LV2_WRAPPER_PATCH}"
    WORKING_DIRECTORY "${patching_dir}"
    RESULT_VARIABLE patch_result
    OUTPUT_VARIABLE patch_output
    ERROR_VARIABLE patch_output)
if(NOT patch_result EQUAL 0)
    message(FATAL_ERROR "${VELMORA_LV2_WRAPPER_PATCH} does not apply to ${VELMORA_LV2_WRAPPER_ORIGINAL}:\n${patch_output}")
endif()
# Only a changed result is written, so configuring again rebuilds nothing.
file(COPY_FILE "${patching_dir}/juce_LV2_Client.cpp" "${VELMORA_LV2_WRAPPER}" ONLY_IF_DIFFERENT)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${VELMORA_LV2_WRAPPER_ORIGINAL}" "${VELMORA_LV2_WRAPPER_PATCH}")

# JUCE's unit for the wrapper only includes the original; the plug-in compiles the copy instead.
get_target_property(lv2_client_sources juce_audio_plugin_client_LV2 INTERFACE_SOURCES)
list(FILTER lv2_client_sources EXCLUDE REGEX "/juce_audio_plugin_client_LV2\\.(cpp|mm)$")
list(APPEND lv2_client_sources "${VELMORA_LV2_WRAPPER}")
set_property(TARGET juce_audio_plugin_client_LV2 PROPERTY INTERFACE_SOURCES ${lv2_client_sources})
