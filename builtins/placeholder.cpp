// Built-in handlers are added by family.
