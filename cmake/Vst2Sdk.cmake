# Lays out Debian's fst headers the way the framework's VST 2 client expects them.
# fst.h declares the speaker array as a flexible member; the framework's VST 2 hosting
# code allocates the struct by sizeof, which then has no room for the speakers and
# corrupts the heap. The copy used here gives the array a fixed size.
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
    file(WRITE "${dest}/fst.h.tmp" "${fst_text}")
    configure_file("${dest}/fst.h.tmp" "${dest}/fst.h" COPYONLY)

    set(${out_dir} "${sdk_dir}" PARENT_SCOPE)
endfunction()
