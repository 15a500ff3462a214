# Socket tests bind fixed loopback addresses and ports (80, the discovery and state ports)
# and make veth pairs of fixed names. On Linux each test runs in a network namespace of
# its own (tests/support/own_network.sh), so they run side by side; each starts several
# threads (devices, the plug-in's workers), hence two processors. Under wine a program
# cannot be moved into a namespace of its own (a wine session serves one namespace), so
# the Windows programs take turns.
#
# QUELL_APART: the test properties of a socket test.
# quell_run_apart(TARGET): every test of the program runs apart.
# QUELL_OWN_NETWORK: the launcher, for add_test commands (empty for Windows).
if(WIN32)
    set(QUELL_OWN_NETWORK "")
    set(QUELL_APART RESOURCE_LOCK quell_network)
else()
    set(QUELL_OWN_NETWORK "${CMAKE_CURRENT_LIST_DIR}/../tests/support/own_network.sh")
    set(QUELL_APART PROCESSORS 2)
endif()

function(quell_run_apart target)
    if(QUELL_OWN_NETWORK)
        set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${QUELL_OWN_NETWORK}")
    endif()
endfunction()
