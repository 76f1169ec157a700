# HLSL → SPIR-V shader objects (.cso).
#
# engine_compile_hlsl(TARGET name [OUTPUT_DIR dir] [INCLUDE_DIRS dir...] SOURCES file.hlsl...)
#
# Compiles each NAME_VS.hlsl / NAME_PS.hlsl / NAME_CS.hlsl (also _GS, _HS, _DS)
# with entry point `main` into NAME_VS.cso etc. in OUTPUT_DIR (default: the run
# directory), as part of the ALL build of target `name`. A compile error fails
# the build. Each object is then post-processed by spirv-patch (storage images
# that are only written get format Unknown) and checked with spirv-val.
#
# Register mapping (what the runtime reads back from each binding):
#   DescriptorSet = register space
#   Binding       = register + the shift of its class: b (constant buffers), t (textures,
#                   structured buffers), s (samplers), u (UAVs). The shifts are read from
#                   platform/d3d12/BindingShifts.h, which the pipeline code uses too.
# Each source's own folder and the INCLUDE_DIRS are searched for #include files;
# a change in an included file rebuilds the object.

find_program(SPIRV_VAL spirv-val REQUIRED)

# engine_read_binding_shift(VAR NAME): the value of `constexpr uint32_t NAME = N;` in BindingShifts.h.
set(ENGINE_BINDING_SHIFTS_HEADER ${CMAKE_SOURCE_DIR}/platform/d3d12/BindingShifts.h)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ENGINE_BINDING_SHIFTS_HEADER})
function(engine_read_binding_shift var name)
  file(STRINGS ${ENGINE_BINDING_SHIFTS_HEADER} line REGEX "constexpr uint32_t ${name} = [0-9]+;")
  if(NOT line MATCHES "= ([0-9]+)")
    message(FATAL_ERROR "${ENGINE_BINDING_SHIFTS_HEADER}: no ${name}")
  endif()
  set(${var} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
engine_read_binding_shift(ENGINE_HLSL_SHIFT_T kSrvBindingShift)
engine_read_binding_shift(ENGINE_HLSL_SHIFT_S kSamplerBindingShift)
engine_read_binding_shift(ENGINE_HLSL_SHIFT_U kUavBindingShift)
engine_read_binding_shift(ENGINE_HLSL_SHIFT_B kCbvBindingShift)

if(NOT TARGET spirv_patch)
  # The fix-up itself is the Direct3D 12 runtime's, compiled into the tool as well.
  add_executable(spirv_patch ${CMAKE_SOURCE_DIR}/tools/spirv-patch/SpirvPatch.cpp
                             ${CMAKE_SOURCE_DIR}/platform/d3d12/SpirvStorageImages.cpp)
  target_link_libraries(spirv_patch PRIVATE engine_options)
  set_target_properties(spirv_patch PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
endif()

function(engine_compile_hlsl)
  cmake_parse_arguments(ARG "" "TARGET;OUTPUT_DIR" "SOURCES;INCLUDE_DIRS" ${ARGN})
  if(NOT ARG_TARGET)
    message(FATAL_ERROR "engine_compile_hlsl: TARGET is required")
  endif()
  if(NOT ARG_OUTPUT_DIR)
    set(ARG_OUTPUT_DIR ${ENGINE_RUN_DIR})
  endif()
  set(work_dir ${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}.spv)
  file(MAKE_DIRECTORY ${ARG_OUTPUT_DIR} ${work_dir})

  set(include_flags)
  foreach(dir IN LISTS ARG_INCLUDE_DIRS)
    get_filename_component(dir ${dir} ABSOLUTE)
    list(APPEND include_flags -I${dir})
  endforeach()

  set(outputs)
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(source ${source} ABSOLUTE)
    get_filename_component(name ${source} NAME_WE)
    if(name MATCHES "_VS$")
      set(stage vert)
    elseif(name MATCHES "_PS$")
      set(stage frag)
    elseif(name MATCHES "_CS$")
      set(stage comp)
    elseif(name MATCHES "_GS$")
      set(stage geom)
    elseif(name MATCHES "_HS$")
      set(stage tesc)
    elseif(name MATCHES "_DS$")
      set(stage tese)
    else()
      message(FATAL_ERROR "engine_compile_hlsl: ${source}: the file name must end in _VS, _PS, _CS, _GS, _HS or _DS")
    endif()

    set(spv ${work_dir}/${name}.spv)
    set(cso ${ARG_OUTPUT_DIR}/${name}.cso)
    add_custom_command(OUTPUT ${spv}
      COMMAND ${GLSLANG_VALIDATOR} -D -V -e main -S ${stage}
              --hlsl-iomap --scb ${ENGINE_HLSL_SHIFT_B} --stb ${ENGINE_HLSL_SHIFT_T} --ssb ${ENGINE_HLSL_SHIFT_S} --suavb ${ENGINE_HLSL_SHIFT_U}
              -fhlsl_functionality1 ${include_flags}
              --depfile ${spv}.d -o ${spv} ${source}
      DEPENDS ${source}
      DEPFILE ${spv}.d
      COMMENT "HLSL ${name}"
      VERBATIM)
    # Patched and validated beside the raw module first, so that a module that
    # fails validation never reaches the output folder.
    add_custom_command(OUTPUT ${cso}
      COMMAND $<TARGET_FILE:spirv_patch> ${spv} ${spv}.patched
      COMMAND ${SPIRV_VAL} --target-env vulkan1.3 ${spv}.patched
      COMMAND ${CMAKE_COMMAND} -E copy ${spv}.patched ${cso}
      DEPENDS ${spv} spirv_patch
      COMMENT "SPIR-V ${name}.cso"
      VERBATIM)
    list(APPEND outputs ${cso})
  endforeach()
  add_custom_target(${ARG_TARGET} ALL DEPENDS ${outputs})
  set_target_properties(${ARG_TARGET} PROPERTIES ENGINE_SHADER_OBJECTS "${outputs}")
endfunction()
