# The logo and the five font files, compiled into the resource library VMAssets.
#
# The fonts are not kept in the repository: they come from the npm packages pinned in
# assets/package-lock.json, installed with `npm ci` into the build tree whenever the build tree
# lacks them or the lockfile has changed since the last install.

set(VELMORA_FONT_PACKAGES "${CMAKE_BINARY_DIR}/font-packages")
set(VELMORA_ASSET_DIR "${CMAKE_BINARY_DIR}/assets")
set(VELMORA_FONT_LOCK "${PROJECT_SOURCE_DIR}/assets/package-lock.json")

# Resource file name -> path inside the installed packages. juceaide names each resource after its
# file name, so these names decide the resource names (Inter-Regular.ttf -> InterRegular_ttf).
set(VELMORA_FONTS
    "Inter-Regular.ttf|@expo-google-fonts/inter/400Regular/Inter_400Regular.ttf"
    "Inter-Medium.ttf|@expo-google-fonts/inter/500Medium/Inter_500Medium.ttf"
    "Inter-SemiBold.ttf|@expo-google-fonts/inter/600SemiBold/Inter_600SemiBold.ttf"
    "SpaceGrotesk-Medium.ttf|@expo-google-fonts/space-grotesk/500Medium/SpaceGrotesk_500Medium.ttf"
    "SpaceGrotesk-Bold.ttf|@expo-google-fonts/space-grotesk/700Bold/SpaceGrotesk_700Bold.ttf")

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/assets/package.json" "${VELMORA_FONT_LOCK}")

function(_velmora_install_font_packages)
    set(installed_lock "${VELMORA_FONT_PACKAGES}/package-lock.json")
    set(up_to_date TRUE)

    if(EXISTS "${installed_lock}")
        file(SHA256 "${installed_lock}" installed_hash)
        file(SHA256 "${VELMORA_FONT_LOCK}" wanted_hash)
        if(NOT installed_hash STREQUAL wanted_hash)
            set(up_to_date FALSE)
        endif()
    else()
        set(up_to_date FALSE)
    endif()

    foreach(entry IN LISTS VELMORA_FONTS)
        string(REPLACE "|" ";" pair "${entry}")
        list(GET pair 1 package_path)
        if(NOT EXISTS "${VELMORA_FONT_PACKAGES}/node_modules/${package_path}")
            set(up_to_date FALSE)
        endif()
    endforeach()

    if(up_to_date)
        return()
    endif()

    find_program(VELMORA_NPM npm)
    if(NOT VELMORA_NPM)
        message(FATAL_ERROR "npm is needed once to fetch the fonts pinned in assets/package-lock.json; "
                            "install Node.js and npm, then configure again.")
    endif()

    message(STATUS "Installing the font packages into ${VELMORA_FONT_PACKAGES}")
    file(MAKE_DIRECTORY "${VELMORA_FONT_PACKAGES}")
    file(COPY "${PROJECT_SOURCE_DIR}/assets/package.json" "${VELMORA_FONT_LOCK}"
         DESTINATION "${VELMORA_FONT_PACKAGES}")

    execute_process(
        COMMAND "${VELMORA_NPM}" ci --ignore-scripts --no-audit --no-fund --loglevel=error
        WORKING_DIRECTORY "${VELMORA_FONT_PACKAGES}"
        RESULT_VARIABLE npm_result
        OUTPUT_VARIABLE npm_output
        ERROR_VARIABLE npm_output)

    if(NOT npm_result EQUAL 0)
        message(FATAL_ERROR "npm ci failed for the font packages:\n${npm_output}")
    endif()
endfunction()

_velmora_install_font_packages()

set(VELMORA_ASSET_FILES "${PROJECT_SOURCE_DIR}/assets/qlm-logo.svg")
file(MAKE_DIRECTORY "${VELMORA_ASSET_DIR}")

foreach(entry IN LISTS VELMORA_FONTS)
    string(REPLACE "|" ";" pair "${entry}")
    list(GET pair 0 file_name)
    list(GET pair 1 package_path)
    configure_file("${VELMORA_FONT_PACKAGES}/node_modules/${package_path}" "${VELMORA_ASSET_DIR}/${file_name}" COPYONLY)
    list(APPEND VELMORA_ASSET_FILES "${VELMORA_ASSET_DIR}/${file_name}")
endforeach()

juce_add_binary_data(VMAssets
    NAMESPACE VMAssets
    HEADER_NAME VMAssets.h
    SOURCES ${VELMORA_ASSET_FILES})

# juceaide's rule only watches its list of inputs; make an edited logo or font rebuild the data too.
add_custom_command(OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_VMAssets/JuceLibraryCode/BinaryData1.cpp"
    APPEND DEPENDS ${VELMORA_ASSET_FILES})
