#pragma once
// Told which button of a ToastBox was pressed, when the box has no click callback.
class ToastBox;

class ToastBoxDelegate {
public:
    virtual ~ToastBoxDelegate();
    virtual void clickedButtonAtIndex(ToastBox* box, int index) = 0;
};
