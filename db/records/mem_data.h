// The memory block in which documents and models pass between the database and the results, and
// the kinds of stored models that decide which structured type a model column must have.
#pragma once

//! A memory block: data, its length in bytes and a flag word. Who owns the data is said by the
//! operation that hands the block over.
struct VEKDMemData {
  char* data = nullptr; //!< the bytes
  long length = 0;      //!< number of bytes
  int flag = 0;         //!< flag word; 0 for blocks read from the database
};

//! The kinds of stored models; 0 stands for no particular kind.
enum VEK_ResultType : int {
  VEK_RT_NONE = 0,               //!< no particular kind (plain documents)
  VEK_RT_RULES = 1,              //!< association rules
  VEK_RT_TREE_CLASSIFICATION = 4, //!< tree classification
  VEK_RT_TREE_TEST = 5,          //!< classification test result
  VEK_RT_DEMOGRAPHIC = 10        //!< demographic clustering
};
