# Writes one installed script of the enable and disable programs from the rooms' registration scripts
# (cmake -DOUTPUT=<file> -DMODE=enable|disable "-DSOURCES=<a.sql|b.sql>" -P installed_script.cmake).
# enable: the statements as they stand, with the registration mode and the sizes of the mining types
# turned into the variables that the programs complete from their command line. disable: a DROP for
# every type and table the sources create, last created first (routines are removed through the
# catalog by the programs). A script without sources holds only its heading comment.
set(text "-- Written at build time from the registration scripts; do not edit.\n")
set(all "")
string(REPLACE "|" ";" SOURCES "${SOURCES}")
foreach(source IN LISTS SOURCES)
  # A source written name=MODELTYPES gives only its one-line model types (CREATE DISTINCT TYPE) and
  # their comments, which scoring shares with modeling; name=NOMODELTYPES gives all the rest (the
  # document types of modeling and the procedures).
  set(part "")
  if(source MATCHES "^(.*)=(MODELTYPES|NOMODELTYPES)$")
    set(source "${CMAKE_MATCH_1}")
    set(part "${CMAKE_MATCH_2}")
  endif()
  file(READ "${source}" content)
  if(part STREQUAL "MODELTYPES")
    # The statements' own ";" would split a CMake list: matched under another mark.
    string(REPLACE ";" "<end>" marked "${content}")
    string(REGEX MATCHALL "(^|\n)(CREATE DISTINCT|COMMENT ON) TYPE [^\n]*<end>" lines "${marked}")
    set(content "")
    foreach(line IN LISTS lines)
      string(STRIP "${line}" line)
      string(REPLACE "<end>" ";" line "${line}")
      string(APPEND content "${line}\n")
    endforeach()
  elseif(part STREQUAL "NOMODELTYPES")
    string(REGEX REPLACE "(^|\n)(CREATE DISTINCT|COMMENT ON) TYPE [^\n;]*;" "\\1" content "${content}")
  endif()
  string(APPEND all "${content}\n")
endforeach()

if(MODE STREQUAL "enable")
  # The size of each sized type, in megabytes or bytes, becomes its variable.
  foreach(pair "DM_CLASMODEL AS BLOB=VEK_SQL_CLAS_MODEL_BLOB" "DM_CLUSTERINGMODEL AS BLOB=VEK_SQL_CLUS_MODEL_BLOB"
               "DM_REGRESSIONMODEL AS BLOB=VEK_SQL_REG_MODEL_BLOB" "DM_RULEMODEL AS BLOB=VEK_SQL_RULE_MODEL_BLOB"
               "DM_APPLICATIONDATA AS CLOB=VEK_SQL_DATA_CLOB" "DM_MININGDATA AS \\(XMLDATA CLOB=VEK_SQL_MINDATA_CLOB"
               "DM_LOGICALDATASPEC AS \\(XMLDATA CLOB=VEK_SQL_LOGDATA_CLOB"
               "DM_[A-Z]+SETTINGS AS \\(XMLDATA CLOB=VEK_SQL_SETTINGS_CLOB"
               "DM_[A-Z]+TASK AS \\(XMLDATA CLOB=VEK_SQL_TASK_CLOB")
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 head)
    list(GET pair 1 variable)
    string(REGEX REPLACE "(VEKMX\\.${head})\\([0-9]+[KM]?\\)" "\\1(${variable})" all "${all}")
  endforeach()
  # The functions that have locator forms: the external name becomes the key that the programs complete
  # with the value or the locator entry of the mode, and the large objects the entry reads or returns
  # take the variable that is "AS LOCATOR" in the modes that register the locator entry. Each row: the
  # value entry, its key, the variable, the large-object types of its statement.
  foreach(row "vekscoreclass!udf_applyClassifMdlF|APPLYCLASFUNC|VEK_SQL_UNFENCED_ASLOC|VEKMX.DM_CLASMODEL,VEKMX.DM_APPLICATIONDATA"
              "vekscoreseg!udf_applyClusterMdlF|APPLYCLUSFUNC|VEK_SQL_UNFENCED_ASLOC|VEKMX.DM_CLUSTERINGMODEL,VEKMX.DM_APPLICATIONDATA"
              "vekappdata!udf_clobImportF|CLOBIMP|VEK_SQL_UNFENCED_ASLOC|CLOB(512000),VEKMX.DM_APPLICATIONDATA"
              "vekappdata!udf_charImportF|CHARIMP|VEK_SQL_UNFENCED_ASLOC|VEKMX.DM_APPLICATIONDATA"
              "vekappdata!udf_double2xml3F|DOUBLEFUNC|VEK_SQL_FENCED_ASLOC|VEKMX.DM_APPLICATIONDATA"
              "vekappdata!udf_char2xml3F|CHARFUNC|VEK_SQL_FENCED_ASLOC|VEKMX.DM_APPLICATIONDATA"
              "vekappdata!udf_double2xml3NIF|DOUBLEFUNCNI|VEK_SQL_FENCED_ASLOC|VEKMX.DM_APPLICATIONDATA"
              "vekappdata!udf_char2xml3NIF|CHARFUNCNI|VEK_SQL_FENCED_ASLOC|VEKMX.DM_APPLICATIONDATA")
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 entry)
    list(GET row 1 key)
    list(GET row 2 variable)
    list(GET row 3 types)
    string(REPLACE "," ";" types "${types}")
    string(REGEX MATCH "CREATE FUNCTION [^;]*EXTERNAL NAME '${entry}'[^;]*;" statement "${all}")
    if(statement STREQUAL "")
      continue()
    endif()
    set(changed "${statement}")
    string(REPLACE "'${entry}'" "${key}" changed "${changed}")
    foreach(type IN LISTS types)
      string(REPLACE "${type}" "${type} ${variable}" changed "${changed}")
    endforeach()
    string(REPLACE "${statement}" "${changed}" all "${all}")
  endforeach()
  # The large objects that carry a whole model or document take the size of their type too: the export
  # results and import arguments of a model kind the size of its model type, the procedures' tasks and
  # mining data and the application-data import the sizes of their documents. (A statement's ";" ends
  # its list element, so each element is one statement without it.)
  string(REGEX MATCHALL "CREATE FUNCTION [^;]*CLOB\\(10M\\)[^;]*;" functions "${all}")
  foreach(statement IN LISTS functions)
    foreach(pair "DM_CLASMODEL=VEK_SQL_CLAS_MODEL_CLOB" "DM_CLUSTERINGMODEL=VEK_SQL_CLUS_MODEL_CLOB"
                 "DM_REGRESSIONMODEL=VEK_SQL_REG_MODEL_CLOB" "DM_RULEMODEL=VEK_SQL_RULE_MODEL_CLOB")
      string(REPLACE "=" ";" pair "${pair}")
      list(GET pair 0 type)
      list(GET pair 1 variable)
      if(statement MATCHES "VEKMX\\.${type}[^A-Z_]")
        string(REPLACE "CLOB(10M)" "CLOB(${variable})" changed "${statement}")
        string(REPLACE "${statement}" "${changed}" all "${all}")
      endif()
    endforeach()
  endforeach()
  string(REPLACE "IN TASK CLOB(512000)" "IN TASK CLOB(VEK_SQL_TASK_CLOB)" all "${all}")
  string(REPLACE "MININGDATA CLOB(153600)" "MININGDATA CLOB(VEK_SQL_MINDATA_CLOB)" all "${all}")
  string(REPLACE "DM_IMPAPPLDATA(CLOB(512000)" "DM_IMPAPPLDATA(CLOB(VEK_SQL_DATA_CLOB)" all "${all}")
  string(REPLACE "FENCED THREADSAFE" "VEK_SQL_FENCEDOPT" all "${all}")
  string(APPEND text "${all}")
elseif(MODE STREQUAL "disable")
  # Only whole statements count: a comment line that names a CREATE is no creation.
  string(REGEX REPLACE "(^|\n)[ \t]*--[^\n]*" "\\1" all "${all}")
  string(REGEX MATCHALL "CREATE (DISTINCT )?TYPE VEKMX\\.[A-Za-z0-9_]+|CREATE TABLE [A-Za-z0-9_.]+" created "${all}")
  list(REVERSE created)
  foreach(statement IN LISTS created)
    string(REGEX REPLACE "^CREATE (DISTINCT )?TYPE " "DROP TYPE " statement "${statement}")
    string(REGEX REPLACE "^CREATE TABLE " "DROP TABLE " statement "${statement}")
    string(APPEND text "${statement};\n")
  endforeach()
else()
  message(FATAL_ERROR "MODE must be enable or disable")
endif()

file(WRITE "${OUTPUT}.tmp" "${text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
