#pragma once

#include "KernelCore.h"

#include <boost/preprocessor/cat.hpp>
#include <boost/preprocessor/control/iif.hpp>
#include <boost/preprocessor/punctuation/is_begin_parens.hpp>
#include <boost/preprocessor/seq/for_each_i.hpp>
#include <boost/preprocessor/tuple/size.hpp>
#include <boost/preprocessor/variadic/to_seq.hpp>

/// Declares the kernel `name`. The body that follows is that of the function `name_Delegate`, which the entry point
/// calls. Each of up to 64 further arguments gives the body one name:
///
///   (type, name)                       a parameter, which the host sets in this order
///   ZV_LOCAL_BUFFER(type, name)        a pointer to local memory that the host sizes (at most one): a parameter on
///                                      OpenCL, the dynamic shared memory on CUDA
///   ZV_CONSTANT_BUFFER(type, name)     a pointer to a table that the host fills: a parameter on OpenCL, on CUDA the
///                                      `ZV_MODULE_CONSTANT(type, name, count);` that the text declares at file scope
///   inXY, inThreadID, inBlockID, inBlockSize    that launch index, as a uint2
///   ZV_LOCAL_ARRAY(type, name, count)  a pointer to that many elements of local memory
#define ZV_KERNEL(name, ...) ZV_KERNEL_OF(name, BOOST_PP_CAT(name, _Delegate), BOOST_PP_VARIADIC_TO_SEQ(__VA_ARGS__))

#define ZV_LOCAL_ARRAY(type, name, count) (__local type*, name, &name[0], ZV_LOCAL_STORAGE type name[count];)

#define ZV_KERNEL_OF(name, delegate, items)                                                                            \
    ZV_INLINE void delegate(ZV_LIST(ZV_DELEGATE_PARAMETER_, items));                                                   \
    ZV_ENTRY_POINT void name(ZV_LIST(ZV_ENTRY_PARAMETER_, items))                                                      \
    {                                                                                                                  \
        ZV_EACH(ZV_DEFINITION_, items) delegate(ZV_LIST(ZV_ARGUMENT_, items));                                         \
    }                                                                                                                  \
    ZV_INLINE void delegate(ZV_LIST(ZV_DELEGATE_PARAMETER_, items))

// An item is (type, name) when the host supplies it, and (type, name, value, definition) when the entry point does.
// These give what an item of each size adds to each place.
#define ZV_DELEGATE_PARAMETER_2(type, name) , type name
#define ZV_DELEGATE_PARAMETER_4(type, name, value, definition) , type name
#define ZV_ENTRY_PARAMETER_2(type, name) , type name
#define ZV_ENTRY_PARAMETER_4(type, name, value, definition)
#define ZV_DEFINITION_2(type, name)
#define ZV_DEFINITION_4(type, name, value, definition) definition
#define ZV_ARGUMENT_2(type, name) , name
#define ZV_ARGUMENT_4(type, name, value, definition) , value

#define ZV_INDEX_inXY (uint2, inXY, KernelXYUnsigned(), )
#define ZV_INDEX_inThreadID (uint2, inThreadID, ThreadIDUnsigned(), )
#define ZV_INDEX_inBlockID (uint2, inBlockID, BlockIDUnsigned(), )
#define ZV_INDEX_inBlockSize (uint2, inBlockSize, BlockSizeUnsigned(), )
#define ZV_INDEX_ITEM(index) ZV_INDEX_##index
#define ZV_TUPLE_ITEM(tuple) tuple

#define ZV_EACH(place, items) BOOST_PP_SEQ_FOR_EACH_I(ZV_PLACE_ITEM, place, items)
#define ZV_PLACE_ITEM(state, place, position, item)                                                                    \
    ZV_PLACE_TUPLE(place, BOOST_PP_IIF(BOOST_PP_IS_BEGIN_PARENS(item), ZV_TUPLE_ITEM, ZV_INDEX_ITEM)(item))
#define ZV_PLACE_TUPLE(place, tuple) ZV_APPLY(BOOST_PP_CAT(place, BOOST_PP_TUPLE_SIZE(tuple)), tuple)
#define ZV_APPLY(macro, arguments) macro arguments

#define ZV_LIST(place, items) ZV_WITHOUT_FIRST_COMMA(ZV_EACH(place, items))
#define ZV_WITHOUT_FIRST_COMMA(...) ZV_TAIL(__VA_ARGS__)
#define ZV_TAIL(head, ...) __VA_ARGS__
