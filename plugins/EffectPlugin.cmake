# One of the meter and master effects: every .cpp of the calling folder but
# its entry file in a static library the tests link (base, DSP and JUCE,
# never the engine), and the thin VST3 target that adds createPluginFilter.
function(cantabel_add_effect_plugin target library entry product code category)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${entry})
  add_library(${library} STATIC ${sources})
  target_link_libraries(${library} PUBLIC cantabel_base cantabel_dsp cantabel_juce)
  target_compile_options(${library} PRIVATE ${CANTABEL_WARNINGS})

  juce_add_plugin(${target}
    PRODUCT_NAME "${product}"
    COMPANY_NAME "Nivora"
    VERSION 1.8.4
    PLUGIN_MANUFACTURER_CODE Nvra
    PLUGIN_CODE ${code}
    FORMATS VST3
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    VST3_CATEGORIES Fx "${category}"
    COPY_PLUGIN_AFTER_BUILD FALSE)
  target_sources(${target} PRIVATE ${entry})
  target_link_libraries(${target} PRIVATE ${library})
  if(TARGET cantabel_tests)
    target_link_libraries(cantabel_tests PRIVATE ${library})
  endif()
endfunction()
