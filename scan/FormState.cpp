/*
 * Item list ownership lives here because deleting through unique_ptr needs IFormItems complete.
 */
#include "scan/FormState.h"

#include "scan/IFormItems.h"

FormState::FormState() = default;
FormState::~FormState() = default;

void FormState::SetItems(std::unique_ptr<IFormItems> items)
{
    items_ = std::move(items);
}
