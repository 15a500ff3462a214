# Lays out Debian's fst headers the way the framework's VST 2 client expects them.
# The copy used here mends two records that fst.h declares shorter than hosts lay them out:
# - the speaker array is a flexible member; the framework's VST 2 hosting code allocates
#   the struct by sizeof, which then has no room for the speakers and corrupts the heap.
#   The copy gives the array a fixed size.
# - the pin-properties record ends at shortLabel[8], without the 48 reserved bytes that
#   follow it (128 bytes in all). A host passes a record of its own sizeof, and the
#   framework's client writes up to kVstMaxShortLabelLen + 1 bytes, terminating zero
#   included, into shortLabel: one byte past the end of the short record.
function(quell_prepare_vst2_sdk out_dir)
    set(fst_dir /usr/include/pluginterfaces/fst)
    set(sdk_dir "${CMAKE_BINARY_DIR}/vst2sdk")
    set(dest "${sdk_dir}/pluginterfaces/vst2.x")
    file(MAKE_DIRECTORY "${dest}")

    foreach(header aeffect.h aeffectx.h)
        if(NOT EXISTS "${fst_dir}/${header}")
            message(FATAL_ERROR "${fst_dir}/${header} is missing: install fst-dev (scripts/setup)")
        endif()
        configure_file("${fst_dir}/${header}" "${dest}/${header}" COPYONLY)
    endforeach()

    file(READ "${fst_dir}/fst.h" fst_text)
    string(FIND "${fst_text}" "speakers[];" flexible_at)
    if(flexible_at EQUAL -1)
        message(FATAL_ERROR "fst.h no longer declares 'speakers[];' - check the VST 2 header fix")
    endif()
    string(REPLACE "speakers[];" "speakers[8];" fst_text "${fst_text}")

    set(pin_end "char shortLabel[8];\n} FST_UNKNOWN(t_fstPinProperties);")
    string(FIND "${fst_text}" "${pin_end}" pin_end_at)
    if(pin_end_at EQUAL -1)
        message(FATAL_ERROR "fst.h no longer ends the pin properties at 'shortLabel[8];' - check the VST 2 header fix")
    endif()
    string(REPLACE "${pin_end}" "char shortLabel[8];\n  char future[48];\n} FST_UNKNOWN(t_fstPinProperties);"
        fst_text "${fst_text}")
    file(WRITE "${dest}/fst.h.tmp" "${fst_text}")
    configure_file("${dest}/fst.h.tmp" "${dest}/fst.h" COPYONLY)

    set(${out_dir} "${sdk_dir}" PARENT_SCOPE)
endfunction()
