# JUCE 7.0.5's VST3 wrapper, mended where its program change goes wrong (cmake/juce-vst3-wrapper.patch):
#   - a host could set the program change to any number, 1999 or NaN, and read it back so: now it
#     holds 0 to 1 whatever it is sent, and NaN leaves it as it was;
#   - it did not tell hosts that it is a list of names, as Steinberg's own program lists do.
# The copy includes its neighbours in JUCE from JUCE's module folder, since it no longer sits beside them.
# Debian's JUCE is left as it is: the wrapper's one source file is copied into the build folder, the
# patch applied to the copy, and the VST3 plug-in compiles the copy in place of the original. A JUCE
# the patch does not fit stops the configure step.

set(VELMORA_VST3_WRAPPER_ORIGINAL "${JUCE_MODULES_DIR}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")
set(VELMORA_VST3_WRAPPER_PATCH "${CMAKE_CURRENT_LIST_DIR}/juce-vst3-wrapper.patch")
set(VELMORA_VST3_WRAPPER "${CMAKE_BINARY_DIR}/juce-vst3-wrapper/juce_VST3_Wrapper.cpp")

find_program(VELMORA_PATCH_PROGRAM patch REQUIRED)
set(patching_dir "${CMAKE_BINARY_DIR}/juce-vst3-wrapper/patching")
file(REMOVE_RECURSE "${patching_dir}")
file(MAKE_DIRECTORY "${patching_dir}")
file(COPY_FILE "${VELMORA_VST3_WRAPPER_ORIGINAL}" "${patching_dir}/juce_VST3_Wrapper.cpp")
execute_process(
    COMMAND "${VELMORA_PATCH_PROGRAM}" --quiet --forward --batch -p1 -i "${VELMORA_VST3_WRAPPER_PATCH}"
    WORKING_DIRECTORY "${patching_dir}"
    RESULT_VARIABLE patch_result
    OUTPUT_VARIABLE patch_output
    ERROR_VARIABLE patch_output)
if(NOT patch_result EQUAL 0)
    message(FATAL_ERROR "${VELMORA_VST3_WRAPPER_PATCH} does not apply to ${VELMORA_VST3_WRAPPER_ORIGINAL}:\n${patch_output}")
endif()
# Only a changed result is written, so configuring again rebuilds nothing.
file(COPY_FILE "${patching_dir}/juce_VST3_Wrapper.cpp" "${VELMORA_VST3_WRAPPER}" ONLY_IF_DIFFERENT)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${VELMORA_VST3_WRAPPER_ORIGINAL}" "${VELMORA_VST3_WRAPPER_PATCH}")

# JUCE's unit for the wrapper only includes the original; the plug-in compiles the copy instead.
get_target_property(vst3_client_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(FILTER vst3_client_sources EXCLUDE REGEX "/juce_audio_plugin_client_VST3\\.cpp$")
list(APPEND vst3_client_sources "${VELMORA_VST3_WRAPPER}")
set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES ${vst3_client_sources})
