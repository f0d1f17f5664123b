# user-boot image embedding comes with the boot protocol
