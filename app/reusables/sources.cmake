# reusables: the shared controls, signs, dialogs and overlays every screen is made of.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
set(QUELMOR_REUSABLES_SOURCES)
foreach(_file animated_sign asset_image busy_overlay card_dialog circular_progress_indicator
              constants dialog_button error_dialog error_sign fade_in first_focus form_rows info_sign
              media_size modal_overlay optional_update_dialog phase_loop progress_overlay question_dialog
              question_sign reusable_button reusable_form_field ringed_sign secret_label
              selectable_label snack_bar surface text_label title_bar)
  list(APPEND QUELMOR_REUSABLES_SOURCES ${_dir}/${_file}.cpp)
endforeach()
