@echo off
echo Hello from the Hello program.
