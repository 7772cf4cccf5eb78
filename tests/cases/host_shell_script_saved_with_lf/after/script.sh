#!/bin/sh
echo one two
exit 0
