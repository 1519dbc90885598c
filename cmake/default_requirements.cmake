# The default property requirements are data (src/model/default_property_requirements.tsv,
# derived by scripts/derive_default_requirements.py); the model library
# embeds the file as text at build time.
function(caplume_embed_default_requirements target root)
  set(data ${root}/src/model/default_property_requirements.tsv)
  set(source ${CMAKE_BINARY_DIR}/generated/default_property_requirements_data.cpp)
  add_custom_command(OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${data} -DOUTPUT=${source} -DSYMBOL=kDefaultPropertyRequirementsData
            -P ${root}/cmake/embed_text.cmake
    DEPENDS ${data} ${root}/cmake/embed_text.cmake
    COMMENT "Embedding the default property requirements"
    VERBATIM)
  target_sources(${target} PRIVATE ${source})
endfunction()
