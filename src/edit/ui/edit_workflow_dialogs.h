#pragma once
// The main window's editing workflows over the snapshot and last-frame dialogs.

#include "app/edit_workflow.h"

class CEditWorkflow final : public EditWorkflow {
public:
    void productSnapshots(Vortiq::Animation& animation, QWidget* parent) override;
    void chooseLastFrame(Vortiq::Sequence& root, QWidget* parent) override;
};
