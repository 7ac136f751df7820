/*
 * Defines the virtual destructor, so deleting through this base reaches the implementer's
 * destructor.
 */
#include "ToastBoxDelegate.h"

ToastBoxDelegate::~ToastBoxDelegate() = default;
